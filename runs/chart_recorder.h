#pragma once

#include <vector>

#include "include/groupsim_pictures.h"
#include "model/display.h"
#include "model/world.h"

namespace groupsim::runs {

// The chart's column for `round`, from the counts the round left in the world.
GroupsimChartColumn ChartColumn(const World& world, int round);

// Passes every display operation on, and writes down what the chart has
// drawn since its frame: enough to draw it again once the run is over.
class ChartRecorder : public Display {
public:
    ChartRecorder(const World& world, Display& shown) : world_(world), shown_(shown) {}

    void DrawCell(int X, int Y) override { shown_.DrawCell(X, Y); }
    void ClearMap() override { shown_.ClearMap(); }
    void DrawMap() override { shown_.DrawMap(); }
    void DrawChartFrame() override;
    void DrawChartRound(int round) override;
    void ShowRound(int n) override { shown_.ShowRound(n); }
    void ShowPosition(int n) override { shown_.ShowPosition(n); }
    void AppendLog(std::string_view text) override { shown_.AppendLog(text); }

    const std::vector<GroupsimChartColumn>& Columns() const { return columns_; }

private:
    const World& world_;
    Display& shown_;
    std::vector<GroupsimChartColumn> columns_;
};

}  // namespace groupsim::runs
