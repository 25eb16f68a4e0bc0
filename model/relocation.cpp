#include "model/relocation.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <vector>

#include "model/impact_field.h"

namespace groupsim {

void Candidates::Restart(double score, CellPos cell) {
    entries_.clear();
    entries_.push_back({1, score, cell.X, cell.Y});
}

void Candidates::Add(CellPos cell) { entries_.push_back({Count() + 1, Best(), cell.X, cell.Y}); }

namespace {

// Calls visit(c) for every empty cell that the agent on the focal cell may
// move to, in the order of the search: the whole world column by column
// under "Global", else ring by ring out to the search radius.
template <class Visit>
void VisitEmptyCellsInRange(const World& world, const WorldParams& params, const RunState& run, Visit visit) {
    const CellPos p = run.FocalCell;
    if (params.SearchDist == GlobalSearch) {
        for (int x = 1; x <= world.Width(); ++x)
            for (int y = 1; y <= world.Height(); ++y)
                if (world.Grid[x][y].Group == 0) visit(CellPos{x, y});
    } else {
        for (int r = 1; r <= run.SearchRadius; ++r)
            for (CellPos c : RingCells(p.X, p.Y, r, world.Width(), world.Height()))
                if (world.CellAt(c).Group == 0) visit(c);
    }
}

// The best of the focal cell and the empty cells in range, `score(c)` giving
// the CellImpact of cell c for the moving agent: the list keeps every cell
// of the highest score in the order found, and one of them is drawn.
template <class Score>
CellPos SearchDestination(const World& world, const WorldParams& params, RandomGenerator& random,
                          const RunState& run, Score score) {
    Candidates candidates;
    candidates.Restart(score(run.FocalCell), run.FocalCell);
    VisitEmptyCellsInRange(world, params, run, [&](CellPos c) {
        const double s = score(c);
        if (s > candidates.Best())
            candidates.Restart(s, c);
        else if (s == candidates.Best())
            candidates.Add(c);
    });
    const int n = candidates.Count();
    const TCandidate& chosen = n == 1 ? candidates.Entry(1) : candidates.Entry(int(random.Random(n)) + 1);
    return {chosen.X, chosen.Y};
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
    auto fixedScore = [&](CellPos c) { return field.FixedCellImpact(c.X, c.Y, g, p); };
    // The empty cells in range and their fixed-point scores, found once: by
    // the rings of the padded grid, or over the whole world under "Global".
    struct ScoredCell {
        CellPos Cell;
        int64_t Score;
    };
    std::array<ScoredCell, 2 * size_t(MaxRing) * (MaxRing + 1)> nearby;
    std::vector<ScoredCell> anywhere;
    std::span<const ScoredCell> inRange;
    if (params.SearchDist == GlobalSearch) {
        VisitEmptyCellsInRange(world, params, run, [&](CellPos c) {
            anywhere.push_back({c, fixedScore(c)});
        });
        inRange = anywhere;
    } else {
        size_t found = 0;
        field.ForEmptyCellsWithin(p.X, p.Y, run.SearchRadius, [&](CellPos c, int ring) {
            nearby[found++] = {c, field.FixedCellImpactAt(c.X, c.Y, g, ring)};
        });
        inRange = std::span(nearby.data(), found);
    }
    const int64_t focalScore = fixedScore(p);
    int64_t highest = focalScore;
    for (const ScoredCell& cell : inRange) highest = std::max(highest, cell.Score);
    // A cell whose fixed-point score lies more than twice the bound below the
    // highest one scores exactly below the cell that has it, so it cannot be
    // on the final list. Such a cell gets minus infinity: the cell of the
    // highest fixed-point score is always scored exactly and, found first or
    // later, restarts the list with a finite score that minus infinity never
    // reaches, so the list, and the draw, are the reference's.
    const int64_t floor = highest - 2 * field.Tables().FixedCellBound(g);
    // A sole contender is the whole final list: the reference returns it without a draw.
    int contenders = focalScore >= floor;
    CellPos contender = p;
    for (const ScoredCell& cell : inRange) {
        if (cell.Score < floor) continue;
        ++contenders;
        contender = cell.Cell;
    }
    if (contenders == 1) return contender;
    auto score = [&](CellPos c) {
        return fixedScore(c) >= floor ? field.CellImpact(c.X, c.Y, g, p.X, p.Y)
                                      : -std::numeric_limits<double>::infinity();
    };
    return SearchDestination(world, params, random, run, score);
}

void MoveAgent(World& world, RunEvents& events, RunState& run, int a, CellPos dest, CellPos from) {
    TAgent& agent = world.Agents[a];
    agent.X = dest.X;
    agent.Y = dest.Y;
    world.CellAt(dest) = {a, agent.Group};
    events.DrawCell(dest.X, dest.Y);
    world.CellAt(from) = {0, 0};
    events.DrawCell(from.X, from.Y);
    ++run.ChangeCount;
}

}  // namespace groupsim
