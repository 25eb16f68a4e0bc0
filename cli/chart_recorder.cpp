#include "chart_recorder.h"

#include <algorithm>

namespace groupsim::cli {

static_assert(GroupsimMaxGroups == MaxGroups);

void ChartRecorder::ProcessFrame() {
    columns_.clear();
    shown_.ProcessFrame();
}

void ChartRecorder::DrawProcess(int iRound) {
    GroupsimChartColumn column{};
    column.Round = iRound;
    std::copy_n(world_.GroupStats[2].begin(), MaxGroups + 1, column.Before);
    std::copy_n(world_.GroupStats[1].begin(), MaxGroups + 1, column.After);
    columns_.push_back(column);
    shown_.DrawProcess(iRound);
}

}  // namespace groupsim::cli
