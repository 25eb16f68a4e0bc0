#pragma once

#include "parameters.h"
#include "random_generator.h"
#include "world.h"

namespace groupsim {

// Fills the world afresh for the selected scenario: threshold, groups and
// their distances, and 2500 agents placed at random. Reseeds `random` first.
void SetUpWorld(World& world, const WorldParams& params, RandomGenerator& random);

// The number of groups of a Condition item.
int ScenarioGroupCount(int condition);

}  // namespace groupsim
