#pragma once

#include <vector>

#include "include/groupsim_pictures.h"
#include "model/run_events.h"
#include "model/world.h"

namespace groupsim::runs {

// The chart's column for `round`, from the counts the round left in the world.
GroupsimChartColumn ChartColumn(const World& world, int round);

// Writes down what the chart has drawn since its frame: enough to draw it
// again once the run is over.
class ChartRecorder : public RunEvents {
public:
    explicit ChartRecorder(const World& world) : world_(world) {}

    void DrawChartFrame() override;
    void DrawChartRound(int round) override;

    const std::vector<GroupsimChartColumn>& Columns() const { return columns_; }

private:
    const World& world_;
    std::vector<GroupsimChartColumn> columns_;
};

}  // namespace groupsim::runs
