#pragma once

#include "model/scenario.h"
#include "model/world.h"

namespace groupsim::testing {

// A world of the given scenario in which every cell holds an agent of `group`.
inline World UniformWorld(int condition, int group) {
    World world;
    RandomGenerator random(1);
    WorldParams params;
    params.Condition = condition;
    SetUpWorld(world, params, random);
    for (int a = 1; a <= AgentCount; ++a) {
        TAgent& agent = world.Agents[a];
        agent.Group = group;
        world.Grid[agent.X][agent.Y].Group = group;
    }
    return world;
}

// Removes the agent standing on `cell`, leaving the cell empty. Only for
// scoring and destination tests: the agent keeps its entry in Agents.
inline void EmptyCell(World& world, CellPos cell) { world.CellAt(cell) = {}; }

}  // namespace groupsim::testing
