#pragma once

#include <bit>
#include <cstdint>
#include <span>

#include "model/fast_impact_field.h"
#include "model/parameters.h"
#include "model/prefetch.h"
#include "model/random_generator.h"
#include "model/run_events.h"
#include "model/run_state.h"
#include "model/world.h"

namespace groupsim {

// The functions of a visit are inline: they run once for every agent of
// every round, around the few calls that do the work.

// Shows the position and returns the visited agent's cell.
inline CellPos PrepareChange(const World& world, RunEvents& events, int pos, int agent) {
    events.ShowPosition(pos);
    return {world.Agents[agent].X, world.Agents[agent].Y};
}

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
inline void PrefetchChoices(const World& world, const FastImpactField& field, const RunState& run,
                            int position) {
    if (!field.SumsOutsideCaches()) return;
    constexpr int CellsAhead = 8, AgentsAhead = 2 * CellsAhead;
    if (position + AgentsAhead <= world.Population)
        PrefetchToRead(&world.Agents[run.Order[position + AgentsAhead]]);
    if (position + CellsAhead <= world.Population) {
        const TAgent& agent = world.Agents[run.Order[position + CellsAhead]];
        PrefetchToRead(&world.Grid[agent.X][agent.Y]);
        field.PrefetchChoice(agent.X, agent.Y);
    }
}

// Lets the agent on (X, Y) join group `chosen`; returns whether it changed group.
inline bool JoinGroup(World& world, RunState& run, int agent, int X, int Y, int chosen) {
    if (chosen == world.Agents[agent].Group) return false;
    ++run.ChangeCount;
    world.Agents[agent].Group = chosen;
    world.Grid[X][Y].Group = chosen;
    return true;
}

// The choice among groups that may share the top score, with the reference's draw.
int ChooseAmongContenders(const World& world, const FastImpactField& field, RandomGenerator& random,
                          uint32_t contenders, int X, int Y);

// The same choice with the same random draws, scored by the run's fast field,
// which it keeps in step with the write.
inline void ChooseGroup(World& world, FastImpactField& field, RandomGenerator& random, RunState& run,
                        int agent, int X, int Y) {
    const uint32_t contenders = field.Contenders(X, Y);
    // The leader's bit is always set, so clearing the lowest bit leaves none
    // exactly when it leads alone (std::has_single_bit would call a library
    // popcount on the SSE2 baseline). A certain sole leader: PickTopGroup
    // would find one top score and draw nothing.
    const int chosen = (contenders & (contenders - 1)) == 0
                           ? std::countr_zero(contenders) + 1
                           : ChooseAmongContenders(world, field, random, contenders, X, Y);
    if (JoinGroup(world, run, agent, X, Y, chosen)) field.GroupWritten(world, X, Y);
}

}  // namespace groupsim
