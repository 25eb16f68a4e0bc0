/*
 * Scores how strongly the cells around a position favour a group. RingSum walks outwards ring by
 * ring through RingCells, turns each neighbour's group distance into f with ImpactOfDistance and
 * adds (2 - f) / w, with w from DistanceDecay. The sum is rounded at each addition, so the order
 * of rings and cells affects the result.
 */
#include "model/impact_field.h"

#include "model/extended.h"

namespace groupsim {

double ImpactOfDistance(double d, int impactDist) {
    const Extended x = d;
    // Up to rounding, all five kernels give 0 at distance 0 and 2 at distance 2, where a term 2 -
    // f vanishes: item 4 gives (5 - 2) * 2 / 3 = 2.
    switch (impactDist) {
        case 0:
            return double(x * x / 2);
        case 1:
            return d;
        case 2:
            return double(Sqrt(x) * Sqrt(Extended(2)));
        case 3:
            return double(Sqrt(Sqrt(x)) * 2 / Sqrt(Sqrt(Extended(2))));
        case 4:
            return double((5 - x) * x / 3);
    }
    return 0.0;
}

double DistanceDecay(int i, int distancePar) {
    const double r = i;
    // From item 2 on, the exponent is the index less one: item 5 at ring 3 gives 81.
    switch (distancePar) {
        case 2:
            return r;
        case 3:
            return r * r;
        case 4:
            return r * r * r;
        case 5:
            return r * r * r * r;
    }
    return 1.0;  // "nb" and "0"
}

Ring RingCells(int x, int y, int i, int width, int height) {
    struct Side {
        int StartDx, StartDy, StepX, StepY;
    };
    // Each side starts on a corner and stops one step short of the next, so no corner is visited
    // twice: i = 1 gives the offsets (-1, 0), (0, 1), (1, 0), (0, -1).
    const Side sides[4] = {{-i, 0, +1, +1}, {0, +i, +1, -1}, {+i, 0, -1, -1}, {0, -i, -1, +1}};
    Ring ring;
    for (const Side& side : sides)
        for (int k = 0; k < i; ++k)
            ring.cells_[ring.count_++] = {Wrap(x + side.StartDx + k * side.StepX, width),
                                          Wrap(y + side.StartDy + k * side.StepY, height)};
    return ring;
}

namespace {

// The running sum over rings 1..lastRing. Each term (2 - f) / w is formed in
// extended precision and the sum is rounded to double after every addition:
// scores are compared exactly, so these rounding points are part of the result.
double RingSum(const World& world, const WorldParams& params, int x, int y, int g, int lastRing,
               CellPos masked) {
    double sum = 0.0;
    for (int i = 1; i <= lastRing; ++i) {
        const Extended w = DistanceDecay(i, params.DistancePar);
        for (CellPos c : RingCells(x, y, i, world.Width(), world.Height())) {
            const int h = c == masked ? 0 : world.CellAt(c).Group;
            const Extended f = ImpactOfDistance(world.GroupDistance[g][h], params.ImpactDist);
            sum = double(sum + (2 - f) / w);
        }
    }
    return sum;
}

}  // namespace

double CellImpact(const World& world, const WorldParams& params, int x, int y, int g, int fx, int fy) {
    return RingSum(world, params, x, y, g, CellImpactRings, {fx, fy});
}

double GroupImpact(const World& world, const WorldParams& params, int x, int y, int g) {
    // Cells are numbered from 1, so the mask {0, 0} matches none.
    const double sum = RingSum(world, params, x, y, g, GroupImpactRings, {0, 0});
    const int p = world.Grid[x][y].Group;
    // ImpactTables::Build rounds its costs the same way; the two must stay alike.
    const double cost = double(Extended(world.Threshold) * world.GroupDistance[g][p]);
    return double(Extended(sum) - cost);
}

}  // namespace groupsim
