#include "model/group_change.h"

#include <array>
#include <utility>

#include "model/impact_field.h"

namespace groupsim {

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

void ChooseGroup(World& world, const WorldParams& params, RandomGenerator& random, RunState& run, int agent,
                 int X, int Y) {
    // Every group is scored before anything is written, against the cell's present group.
    std::array<double, MaxGroups> scores;
    for (int g = 1; g <= world.GroupCount; ++g) scores[g - 1] = GroupImpact(world, params, X, Y, g);
    JoinGroup(world, run, agent, X, Y, PickTopGroup(std::span(scores.data(), world.GroupCount), random));
}

int ChooseAmongContenders(const World& world, const FastImpactField& field, RandomGenerator& random,
                          uint32_t contenders, int X, int Y) {
    // Only the contenders can share the top score. The others get minus
    // infinity, which keeps them below it; PickTopGroup's outcome depends
    // only on which groups share the top score (they come out of its sort in
    // ascending order whatever the rest hold), so the choice and the draw are
    // the reference's.
    std::array<double, MaxGroups> scores;
    field.GroupImpacts(X, Y, contenders, scores);
    return PickTopGroup(std::span(scores.data(), world.GroupCount), random);
}

}  // namespace groupsim
