#include "ui/drawing/picture_replay.h"

#include <gtest/gtest.h>

#include <memory>

#include "model/run_driver.h"
#include "runs/records/chart_recorder.h"
#include "runs/records/picture_output.h"
#include "ui/drawing/drawing_display.h"

namespace groupsim::ui {
namespace {

// groupsim-cli draws its pictures after the run from what it recorded; they
// must be what the window would show had it drawn the same run live.
TEST(PictureReplayTest, ReplayAfterTheRunEqualsLiveDrawing) {
    struct Case {
        int PlayMode, ThresholdItem;
        uint32_t Seed;
        size_t MinColumns;
    };
    // The first run crosses a page of the chart; the second has a move phase first.
    for (const Case c : {Case{play_mode::Change, 0, 2, 26}, Case{play_mode::MoveChange, 2, 7, 2}}) {
        SCOPED_TRACE(::testing::Message() << "seed " << c.Seed);
        auto world = std::make_unique<World>();
        MapView map(*world);
        EvolutionChart chart(*world);
        DrawingDisplay live(map, chart, [] { return QSize(1000, 900); });
        runs::ChartRecorder recorder(*world);
        RunEventFanOut events;
        events.Add(recorder);
        events.Add(live);
        WorldParams params;
        params.PlayMode = c.PlayMode;
        params.ThresholdItem = c.ThresholdItem;
        RandomGenerator random(c.Seed);
        RunDriver(*world, params, random, events).Run();
        ASSERT_GE(recorder.Columns().size(), c.MinColumns);

        const Pictures replayed = ReplayPictures(runs::PictureRequest(*world, recorder.Columns()).Get());
        EXPECT_EQ(replayed.Map, map.Image());
        EXPECT_EQ(replayed.Chart, chart.Image());
    }
}

// The same in the clear palette, on a world that leaves the map a margin:
// what the window draws live, cell by cell, is what the command draws after.
TEST(PictureReplayTest, ReplayInTheClearPaletteEqualsLiveDrawingInIt) {
    auto world = std::make_unique<World>();
    MapView map(*world, GroupsimPanelCellPixels, PaletteName::Clear);
    EvolutionChart chart(*world, PaletteName::Clear);
    DrawingDisplay live(map, chart, [] { return QSize(1000, 900); });
    runs::ChartRecorder recorder(*world);
    RunEventFanOut events;
    events.Add(recorder);
    events.Add(live);
    WorldParams params;
    params.PlayMode = play_mode::MoveChange;
    params.Width = params.Height = 150;
    params.Vacancy = 0.1;
    params.MaxRounds = 3;
    RandomGenerator random(4);
    RunDriver(*world, params, random, events).Run();

    runs::PictureRequest request(*world, recorder.Columns());
    request.Get().Palette = GroupsimClearPalette;
    const Pictures replayed = ReplayPictures(request.Get());
    EXPECT_EQ(replayed.Map, map.Image());
    EXPECT_EQ(replayed.Chart, chart.Image());
    EXPECT_EQ(map.WorldRect(), QRect(50, 50, 300, 300));
}

}  // namespace
}  // namespace groupsim::ui
