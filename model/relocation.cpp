#include "relocation.h"

#include "impact_field.h"

namespace groupsim {

void Candidates::Restart(double score, CellPos cell) {
    count_ = 1;
    entries_[0] = {1, score, cell.X, cell.Y};
}

void Candidates::Add(CellPos cell) {
    ++count_;
    entries_[count_ - 1] = {count_, Best(), cell.X, cell.Y};
}

namespace {

class DestinationSearch {
public:
    DestinationSearch(const World& world, const WorldParams& params, int group, CellPos focal)
        : world_(world), params_(params), group_(group), focal_(focal) {
        candidates_.Restart(Score(focal), focal);
    }

    void Consider(CellPos c) {
        if (world_.CellAt(c).Group != 0) return;
        const double s = Score(c);
        if (s > candidates_.Best())
            candidates_.Restart(s, c);
        else if (s == candidates_.Best())
            candidates_.Add(c);
    }

    CellPos Pick(RandomGenerator& random) const {
        const int n = candidates_.Count();
        const TCandidate& chosen = n == 1 ? candidates_.Entry(1) : candidates_.Entry(int(random.Random(n)) + 1);
        return {chosen.X, chosen.Y};
    }

private:
    double Score(CellPos c) const { return CellImpact(world_, params_, c.X, c.Y, group_, focal_.X, focal_.Y); }

    const World& world_;
    const WorldParams& params_;
    int group_;
    CellPos focal_;
    Candidates candidates_;
};

}  // namespace

CellPos ChooseDestination(const World& world, const WorldParams& params, RandomGenerator& random,
                          const RunState& run, int a) {
    const CellPos p = run.FocalCell;
    DestinationSearch search(world, params, world.Agents[a].Group, p);
    if (params.SearchDist == GlobalSearch) {
        for (int x = 1; x <= WorldSize; ++x)
            for (int y = 1; y <= WorldSize; ++y) search.Consider({x, y});
    } else {
        for (int r = 1; r <= run.SearchRadius; ++r)
            for (CellPos c : RingCells(p.X, p.Y, r)) search.Consider(c);
    }
    return search.Pick(random);
}

void MoveAgent(World& world, Display& display, RunState& run, int a, CellPos dest, CellPos from) {
    TAgent& agent = world.Agents[a];
    agent.X = dest.X;
    agent.Y = dest.Y;
    world.CellAt(dest) = {a, agent.Group};
    display.DrawCell(dest.X, dest.Y);
    world.CellAt(from) = {0, 0};
    display.DrawCell(from.X, from.Y);
    ++run.ChangeCount;
}

}  // namespace groupsim
