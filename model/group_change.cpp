#include "model/group_change.h"

#include <array>
#include <bit>
#include <utility>

#include "model/impact_field.h"

namespace groupsim {

CellPos PrepareChange(const World& world, Display& display, int pos, int agent) {
    display.ShowPosition(pos);
    return {world.Agents[agent].X, world.Agents[agent].Y};
}

int PickTopGroup(std::span<const double> scores, RandomGenerator& random) {
    const int count = int(scores.size());
    std::array<double, MaxGroups> score;
    std::array<int, MaxGroups> group;
    for (int p = 0; p < count; ++p) {
        score[p] = scores[p];
        group[p] = p + 1;
    }
    // Selection sort, descending: only a strictly greater score displaces the
    // running maximum, so tied groups end up first in ascending group order.
    for (int i = 0; i < count - 1; ++i) {
        int m = i;
        for (int j = i + 1; j < count; ++j)
            if (score[j] > score[m]) m = j;
        std::swap(score[i], score[m]);
        std::swap(group[i], group[m]);
    }
    int ties = 0;
    while (ties < count && !(score[ties] < score[0])) ++ties;
    if (ties == 1) return group[0];
    return group[random.Random(uint32_t(ties))];
}

void PrefetchChoices(const World& world, const FastImpactField& field, const RunState& run, int position) {
    if (!field.SumsOutsideCaches()) return;
    constexpr int CellsAhead = 8, AgentsAhead = 2 * CellsAhead;
    if (position + AgentsAhead <= world.Population)
        __builtin_prefetch(&world.Agents[run.Order[position + AgentsAhead]]);
    if (position + CellsAhead <= world.Population) {
        const TAgent& agent = world.Agents[run.Order[position + CellsAhead]];
        __builtin_prefetch(&world.Grid[agent.X][agent.Y]);
        field.PrefetchChoice(agent.X, agent.Y);
    }
}

namespace {

// Returns whether the agent changed group.
bool JoinGroup(World& world, RunState& run, int agent, int X, int Y, int chosen) {
    if (chosen == world.Agents[agent].Group) return false;
    ++run.ChangeCount;
    world.Agents[agent].Group = chosen;
    world.Grid[X][Y].Group = chosen;
    return true;
}

}  // namespace

void ChooseGroup(World& world, const WorldParams& params, RandomGenerator& random, RunState& run, int agent,
                 int X, int Y) {
    // Every group is scored before anything is written, against the cell's present group.
    std::array<double, MaxGroups> scores;
    for (int g = 1; g <= world.GroupCount; ++g) scores[g - 1] = GroupImpact(world, params, X, Y, g);
    JoinGroup(world, run, agent, X, Y, PickTopGroup(std::span(scores.data(), world.GroupCount), random));
}

void ChooseGroup(World& world, FastImpactField& field, RandomGenerator& random, RunState& run, int agent,
                 int X, int Y) {
    const uint32_t contenders = field.Contenders(X, Y);
    int chosen;
    // The leader's bit is always set, so clearing the lowest bit leaves none
    // exactly when it leads alone (std::has_single_bit would call a library
    // popcount on the SSE2 baseline).
    if ((contenders & (contenders - 1)) == 0) {
        // A certain sole leader: PickTopGroup would find one top score and draw nothing.
        chosen = std::countr_zero(contenders) + 1;
    } else {
        // Only the contenders can share the top score. The others get minus
        // infinity, which keeps them below it; PickTopGroup's outcome depends
        // only on which groups share the top score (they come out of its
        // sort in ascending order whatever the rest hold), so the choice and
        // the draw are the reference's.
        std::array<double, MaxGroups> scores;
        field.GroupImpacts(X, Y, contenders, scores);
        chosen = PickTopGroup(std::span(scores.data(), world.GroupCount), random);
    }
    if (JoinGroup(world, run, agent, X, Y, chosen)) field.GroupWritten(world, X, Y);
}

}  // namespace groupsim
