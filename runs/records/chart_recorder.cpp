/*
 * Keeps the chart's columns since its last frame: a new frame empties the list, and each round
 * adds a column read from the world at that moment.
 */
#include "runs/records/chart_recorder.h"

#include <algorithm>

namespace groupsim::runs {

// ChartColumn copies entries 0 to MaxGroups into the library's arrays, so both limits must be
// equal.
static_assert(GroupsimMaxGroups == MaxGroups);

GroupsimChartColumn ChartColumn(const World& world, int round) {
    GroupsimChartColumn column{};
    column.Round = round;
    std::copy_n(world.GroupStats[2].begin(), MaxGroups + 1, column.Before);
    std::copy_n(world.GroupStats[1].begin(), MaxGroups + 1, column.After);
    return column;
}

void ChartRecorder::DrawChartFrame() { columns_.clear(); }

void ChartRecorder::DrawChartRound(int round) { columns_.push_back(ChartColumn(world_, round)); }

}  // namespace groupsim::runs
