#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/parameters.h"
#include "model/random_generator.h"
#include "model/world.h"

namespace groupsim {

// The groups of a world: how many, the share of agents each gets, and the
// distances between them and to an empty cell.
struct Scenario {
    std::string Name;
    std::string Path;    // the file it was read from; empty for a built-in one
    std::string Sha256;  // of that file's content, in hexadecimal
    int GroupCount = 0;
    std::array<int, MaxGroups> Shares{};  // whole percents, Shares[g - 1] for group g, summing to 100
    // Distance[g - 1][h - 1]: from the scored group g to the neighbour's group h.
    std::array<std::array<double, MaxGroups>, MaxGroups> Distance{};
    double Empty = 1.0;  // between any group and an empty cell
};

// The scenario of a Condition item of the panel.
const Scenario& BuiltInScenario(int condition);

// The scenario that `params` selects: its own, or the Condition item's.
const Scenario& SelectedScenario(const WorldParams& params);

// How many cells of the world `params` selects stay empty, and how many agents it holds.
int64_t EmptyCellCount(const WorldParams& params);
int64_t PopulationOf(const WorldParams& params);

// Fills the world afresh for the selected scenario: size, threshold, groups
// and their distances, and the agents placed at random. Reseeds `random` first.
void SetUpWorld(World& world, const WorldParams& params, RandomGenerator& random);

// The number of groups of a Condition item.
int ScenarioGroupCount(int condition);

}  // namespace groupsim
