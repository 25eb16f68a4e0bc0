/*
 * Keeps a copy of each chart column while passing the drawing calls on to the wrapped display.
 */
#include "chart_recorder.h"

#include <algorithm>

namespace groupsim::cli {

static_assert(GroupsimMaxGroups == MaxGroups);

void ChartRecorder::DrawChartFrame() {
    // A new frame drops the columns of the earlier one.
    columns_.clear();
    shown_.DrawChartFrame();
}

void ChartRecorder::DrawChartRound(int round) {
    GroupsimChartColumn column{};
    column.Round = round;
    std::copy_n(world_.GroupStats[2].begin(), MaxGroups + 1, column.Before);
    std::copy_n(world_.GroupStats[1].begin(), MaxGroups + 1, column.After);
    columns_.push_back(column);
    shown_.DrawChartRound(round);
}

}  // namespace groupsim::cli
