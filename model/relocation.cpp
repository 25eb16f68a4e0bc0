#include "relocation.h"

#include "impact_field.h"

namespace groupsim {

void Candidates::Restart(double score, CellPos cell) {
    entries_.clear();
    entries_.push_back({1, score, cell.X, cell.Y});
}

void Candidates::Add(CellPos cell) { entries_.push_back({Count() + 1, Best(), cell.X, cell.Y}); }

namespace {

// `score(c)` gives the CellImpact of cell c for the moving agent.
template <class Score>
class DestinationSearch {
public:
    DestinationSearch(const World& world, Score score, CellPos focal) : world_(world), score_(score) {
        candidates_.Restart(score_(focal), focal);
    }

    void Consider(CellPos c) {
        if (world_.CellAt(c).Group != 0) return;
        const double s = score_(c);
        if (s > candidates_.Best())
            candidates_.Restart(s, c);
        else if (s == candidates_.Best())
            candidates_.Add(c);
    }

    CellPos Pick(RandomGenerator& random) const {
        const int n = candidates_.Count();
        const TCandidate& chosen =
            n == 1 ? candidates_.Entry(1) : candidates_.Entry(int(random.Random(n)) + 1);
        return {chosen.X, chosen.Y};
    }

private:
    const World& world_;
    Score score_;
    Candidates candidates_;
};

template <class Score>
CellPos SearchDestination(const World& world, const WorldParams& params, RandomGenerator& random,
                          const RunState& run, Score score) {
    const CellPos p = run.FocalCell;
    DestinationSearch search(world, score, p);
    if (params.SearchDist == GlobalSearch) {
        for (int x = 1; x <= world.Width(); ++x)
            for (int y = 1; y <= world.Height(); ++y) search.Consider({x, y});
    } else {
        for (int r = 1; r <= run.SearchRadius; ++r)
            for (CellPos c : RingCells(p.X, p.Y, r, world.Width(), world.Height())) search.Consider(c);
    }
    return search.Pick(random);
}

}  // namespace

CellPos ChooseDestination(const World& world, const WorldParams& params, RandomGenerator& random,
                          const RunState& run, int a) {
    const int g = world.Agents[a].Group;
    const CellPos p = run.FocalCell;
    auto score = [&](CellPos c) { return CellImpact(world, params, c.X, c.Y, g, p.X, p.Y); };
    return SearchDestination(world, params, random, run, score);
}

CellPos ChooseDestination(const World& world, const FastImpactField& field, const WorldParams& params,
                          RandomGenerator& random, const RunState& run, int a) {
    const CellPos p = run.FocalCell;
    // With no empty cell in the world the search meets only occupied cells:
    // the list keeps the present cell alone, whatever its score, and a list
    // of one is returned without a draw. Scoring draws nothing, so skipping
    // it all changes nothing.
    if (field.EmptyCells() == 0) return p;
    const int g = world.Agents[a].Group;
    auto score = [&](CellPos c) { return field.CellImpact(c.X, c.Y, g, p.X, p.Y); };
    return SearchDestination(world, params, random, run, score);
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
