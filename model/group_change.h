#pragma once

#include <span>

#include "model/display.h"
#include "model/fast_impact_field.h"
#include "model/parameters.h"
#include "model/random_generator.h"
#include "model/run_state.h"
#include "model/world.h"

namespace groupsim {

// Shows the position and returns the visited agent's cell.
CellPos PrepareChange(const World& world, Display& display, int pos, int agent);

// The group with the highest score; among exact ties one drawn at random,
// and no number drawn when one group leads. scores[g - 1] belongs to group g.
int PickTopGroup(std::span<const double> scores, RandomGenerator& random);

// Scores every group at the agent's cell and lets the agent join the best.
void ChooseGroup(World& world, const WorldParams& params, RandomGenerator& random, RunState& run, int agent,
                 int X, int Y);

// Asks for what the choices at later positions of the round will read:
// the agent's record further ahead, then the cell of one it knows by now.
// On a large world these lie far apart in memory and arrive while the
// choices before them are made; on a small one it asks for nothing.
void PrefetchChoices(const World& world, const FastImpactField& field, const RunState& run, int position);

// The same choice with the same random draws, scored by the run's fast field,
// which it keeps in step with the write.
void ChooseGroup(World& world, FastImpactField& field, RandomGenerator& random, RunState& run, int agent,
                 int X, int Y);

}  // namespace groupsim
