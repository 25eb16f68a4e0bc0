#pragma once

#include <QSize>
#include <functional>

#include "model/run_events.h"
#include "ui/drawing/evolution_chart.h"
#include "ui/drawing/map_view.h"

namespace groupsim::ui {

// The drawing half of what a run shows: the map and the chart, without the
// round, the position and the log, which whoever shows them overrides.
class DrawingDisplay : public RunEvents {
public:
    // `windowSize` gives the window's current outer size at each full redraw.
    DrawingDisplay(MapView& map, EvolutionChart& chart, std::function<QSize()> windowSize)
        : map_(map), chart_(chart), windowSize_(std::move(windowSize)) {}

    void DrawCell(int X, int Y) override { map_.DrawCell(X, Y); }
    void ClearMap() override { map_.ClearMap(windowSize_()); }
    void DrawMap() override { map_.DrawMap(); }
    void DrawChartFrame() override { chart_.DrawFrame(windowSize_()); }
    void DrawChartRound(int round) override { chart_.DrawRound(round); }

private:
    MapView& map_;
    EvolutionChart& chart_;
    std::function<QSize()> windowSize_;
};

}  // namespace groupsim::ui
