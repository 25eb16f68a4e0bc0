/*
 * Pins down the parts an impact score is built from, then the scores themselves. ImpactOfDistance
 * turns a group distance d into a value f, DistanceDecay gives the weight w of a ring, and
 * RingCells lists the ring's cells; a neighbour then adds (2 - f) / w. CellImpact sums 15 rings
 * around the scored cell, GroupImpact 17 rings around the agent's own cell less a cost of leaving
 * its group. Worlds filled with one group keep the sums countable by hand: 480 neighbours in 15
 * rings, 612 in 17.
 */
#include "model/impact_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "tests/model/world_builder.h"

namespace groupsim {
namespace {

using testing::EmptyCell;
using testing::UniformWorld;

constexpr int KernelCount = 5;
constexpr int DecayNb = 0, DecayOne = 2;
constexpr int KernelD = 1;

// Because f(2) = 2, a neighbour at distance 2 adds 2 - 2 = 0 whichever kernel is chosen, and one
// at distance 0 adds the full 2.
TEST(ImpactOfDistance, EveryKernelIsExactlyZeroAtZeroAndTwoAtTwo) {
    for (int kernel = 0; kernel < KernelCount; ++kernel) {
        SCOPED_TRACE(kernel);
        EXPECT_EQ(ImpactOfDistance(0.0, kernel), 0.0);
        // A plain double sqrt(2) * sqrt(2) is 2.0000000000000004; the extended product rounds to 2.
        EXPECT_EQ(ImpactOfDistance(2.0, kernel), 2.0);
    }
}

TEST(ImpactOfDistance, KernelsAtOneAndFive) {
    const double atOne[KernelCount] = {0.5, 1.0, 1.41421356237309505, 1.68179283050742909, 4.0 / 3.0};
    for (int kernel = 0; kernel < KernelCount; ++kernel)
        EXPECT_DOUBLE_EQ(ImpactOfDistance(1.0, kernel), atOne[kernel]);
    // "R U" rises to 25/12 at 2.5 and falls back to 0 at 5: a neighbour that far pulls like a friend.
    EXPECT_EQ(ImpactOfDistance(5.0, 4), 0.0);
    // The checked points fit d * (5 - d) / 3, which is symmetric about 2.5: 3 * 2 / 3 gives the
    // same 2 as at distance 2.
    EXPECT_EQ(ImpactOfDistance(3.0, 4), 2.0);
    EXPECT_EQ(ImpactOfDistance(2.5, 4), double(25.0L / 12));
}

TEST(DistanceDecay, PowersOfTheRingNumber) {
    // Items 0 and 1 both weigh 1; from item 1 on the weight is the ring number to the power item -
    // 1, so ring 17 at item 5 gives 17^4 = 83521.
    const double expected[6] = {1, 1, 3, 9, 27, 81};
    for (int item = 0; item < 6; ++item) EXPECT_EQ(DistanceDecay(3, item), expected[item]);
    EXPECT_EQ(DistanceDecay(17, 5), 83521.0);
}

std::vector<std::pair<int, int>> Cells(const Ring& ring) {
    std::vector<std::pair<int, int>> cells;
    for (CellPos c : ring) cells.emplace_back(c.X, c.Y);
    return cells;
}

TEST(RingCells, WalksTheFourSidesInOrder) {
    const std::vector<std::pair<int, int>> ring2 = {{8, 10},  {9, 11}, {10, 12}, {11, 11},
                                                    {12, 10}, {11, 9}, {10, 8},  {9, 9}};
    EXPECT_EQ(Cells(RingCells(10, 10, 2, WorldSize, WorldSize)), ring2);
}

TEST(RingCells, WrapsAroundTheCorner) {
    // Coordinates run from 1 to 50, so the step below 1 lands on 50, not 0.
    const std::vector<std::pair<int, int>> ring1 = {{50, 1}, {1, 2}, {2, 1}, {1, 50}};
    EXPECT_EQ(Cells(RingCells(1, 1, 1, WorldSize, WorldSize)), ring1);
}

TEST(RingCells, EachRingHoldsFourICellsAtDistanceI) {
    for (int i = 1; i <= MaxRing; ++i) {
        const Ring ring = RingCells(3, 48, i, WorldSize, WorldSize);
        // The size alone would not notice a cell visited twice, so the distinct cells are counted
        // too.
        std::set<std::pair<int, int>> distinct;
        for (CellPos c : ring) {
            // The shorter way round the torus: from x = 3 to x = 50 it is 50 - 47 = 3.
            const int dx = std::min(std::abs(c.X - 3), WorldSize - std::abs(c.X - 3));
            const int dy = std::min(std::abs(c.Y - 48), WorldSize - std::abs(c.Y - 48));
            EXPECT_EQ(dx + dy, i);
            distinct.emplace(c.X, c.Y);
        }
        EXPECT_EQ(ring.size(), 4 * i);
        EXPECT_EQ(int(distinct.size()), 4 * i);
    }
}

struct UniformCase {
    int Decay;
    double CellScore;
    double GroupScore;
};

TEST(ImpactField, UniformWorldScores) {
    const World world = UniformWorld(3, 2);
    WorldParams params;
    params.ImpactDist = KernelD;
    // With weight 1 each of the 4i cells of ring i adds 2: 2 * 4 * (1 + ... + 15) = 960, and up to
    // ring 17 it is 1224.
    for (UniformCase c : {UniformCase{DecayNb, 960, 1224}, UniformCase{1, 960, 1224}}) {
        params.DistancePar = c.Decay;
        // Scored cell equal to the focal cell, and farther than 15 from it.
        EXPECT_EQ(CellImpact(world, params, 20, 20, 2, 20, 20), c.CellScore);
        EXPECT_EQ(CellImpact(world, params, 20, 20, 2, 45, 45), c.CellScore);
        EXPECT_EQ(GroupImpact(world, params, 20, 20, 2), c.GroupScore);
    }
    // Under decay "1" every ring adds 8, so 120 and 136 nominally; but the
    // running sum is rounded after every addition, which moves the last places.
    params.DistancePar = DecayOne;
    const auto chained = [](int rings) {
        double sum = 0.0;
        for (int i = 1; i <= rings; ++i)
            for (int k = 0; k < 4 * i; ++k) sum = double(sum + 2.0L / i);
        return sum;
    };
    EXPECT_EQ(CellImpact(world, params, 20, 20, 2, 20, 20), chained(15));
    EXPECT_EQ(GroupImpact(world, params, 20, 20, 2), chained(17));
    EXPECT_NE(chained(15), 120.0);
}

TEST(ImpactField, FocalCellCountsAsEmpty) {
    const World world = UniformWorld(3, 1);
    WorldParams params;
    params.ImpactDist = KernelD;
    params.DistancePar = DecayNb;
    // The focal cell contributes 2 - f(1.0) = 1 instead of 2.
    EXPECT_EQ(CellImpact(world, params, 20, 21, 1, 20, 20), 959.0);
    // The x offset wraps to 1 and the y offset to 50 - 36 = 14.
    EXPECT_EQ(CellImpact(world, params, 1, 1, 1, 50, 37), 959.0);  // distance 15 across the wrap
    EXPECT_EQ(CellImpact(world, params, 1, 1, 1, 50, 35), 960.0);  // distance 16: out of reach
}

TEST(ImpactField, EmptyNeighbourIsNotNeutral) {
    World world = UniformWorld(3, 1);
    EmptyCell(world, {22, 20});
    WorldParams params;
    params.ImpactDist = 0;  // "d^2": f(1) = 0.5, so an empty neighbour adds 1.5
    params.DistancePar = DecayNb;
    EXPECT_EQ(GroupImpact(world, params, 20, 20, 1), 1224.0 - 0.5);
}

TEST(ImpactField, GroupImpactSubtractsTheCostOfLeaving) {
    const World world = UniformWorld(4, 1);  // "4:polarized": groups 1 and 3 at 5.0
    WorldParams params;
    params.ImpactDist = KernelD;
    params.DistancePar = DecayNb;
    // Every neighbour is of group 1, at 5.0 from group 3: 612 * (2 - 5) - 0.5 * 5.0.
    EXPECT_EQ(GroupImpact(world, params, 7, 7, 3), -1836.0 - 2.5);
}

TEST(ImpactField, CentreNeverCountsForItself) {
    World world = UniformWorld(3, 1);
    WorldParams params;
    params.ImpactDist = KernelD;
    params.DistancePar = DecayNb;
    // The scored cell is 21 + 21 steps away, so the focal cell lies outside its rings.
    const double withOwnGroup = CellImpact(world, params, 9, 9, 1, 30, 30);
    world.Grid[9][9].Group = 3;
    EXPECT_EQ(CellImpact(world, params, 9, 9, 1, 30, 30), withOwnGroup);
    EXPECT_EQ(CellImpact(world, params, 9, 9, 1, 9, 9), withOwnGroup);
}

}  // namespace
}  // namespace groupsim
