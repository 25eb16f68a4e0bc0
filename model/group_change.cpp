#include "group_change.h"

#include <array>
#include <utility>

#include "impact_field.h"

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

void ChooseGroup(World& world, const WorldParams& params, RandomGenerator& random, RunState& run,
                 int agent, int X, int Y) {
    // Every group is scored before anything is written, against the cell's present group.
    std::array<double, MaxGroups> scores;
    for (int g = 1; g <= world.GroupCount; ++g) scores[g - 1] = GroupImpact(world, params, X, Y, g);
    const int chosen = PickTopGroup(std::span(scores.data(), world.GroupCount), random);
    if (chosen != world.Agents[agent].Group) {
        ++run.ChangeCount;
        world.Agents[agent].Group = chosen;
        world.Grid[X][Y].Group = chosen;
    }
}

}  // namespace groupsim
