#pragma once

#include <vector>

#include "model/fast_impact_field.h"
#include "model/parameters.h"
#include "model/random_generator.h"
#include "model/run_events.h"
#include "model/run_state.h"
#include "model/world.h"

namespace groupsim {

struct TCandidate {
    int32_t Id;
    double Score;
    int32_t X;
    int32_t Y;
};

// The best cells found so far by one destination search, all of the same
// score. Every cell of the world can be a candidate, so the list never overflows.
class Candidates {
public:
    void Restart(double score, CellPos cell);
    void Add(CellPos cell);
    double Best() const { return entries_[0].Score; }
    int Count() const { return int(entries_.size()); }
    const TCandidate& Entry(int n) const { return entries_[n - 1]; }  // n in 1..Count()

private:
    std::vector<TCandidate> entries_;
};

// The best cell for the agent among its present cell (FocalCell) and the
// empty cells within the search range, with exact ties drawn at random.
CellPos ChooseDestination(const World& world, const WorldParams& params, RandomGenerator& random,
                          const RunState& run, int a);

// The same destination with the same random draws, scored by the run's fast field.
CellPos ChooseDestination(const World& world, const FastImpactField& field, const WorldParams& params,
                          RandomGenerator& random, const RunState& run, int a);

// Moves agent a from `from` to the empty cell `dest` and redraws both cells.
void MoveAgent(World& world, RunEvents& events, RunState& run, int a, CellPos dest, CellPos from);

}  // namespace groupsim
