#pragma once

#include <QSize>
#include <functional>

#include "model/display.h"
#include "ui/drawing/evolution_chart.h"
#include "ui/drawing/map_view.h"

namespace groupsim::ui {

// The drawing half of the model's display: the map and the chart, without
// the round, the position and the log, which whoever shows them overrides.
class DrawingDisplay : public Display {
public:
    // `windowSize` gives the window's current outer size at each full redraw.
    DrawingDisplay(MapView& map, EvolutionChart& chart, std::function<QSize()> windowSize)
        : map_(map), chart_(chart), windowSize_(std::move(windowSize)) {}

    void DrawCell(int X, int Y) override { map_.DrawCell(X, Y); }
    void ClearMap() override { map_.ClearMap(windowSize_()); }
    void DrawMap() override { map_.DrawMap(); }
    void DrawChartFrame() override { chart_.DrawFrame(windowSize_()); }
    void DrawChartRound(int round) override { chart_.DrawRound(round); }
    void ShowRound(int) override {}
    void ShowPosition(int) override {}
    void AppendLog(std::string_view) override {}

private:
    MapView& map_;
    EvolutionChart& chart_;
    std::function<QSize()> windowSize_;
};

}  // namespace groupsim::ui
