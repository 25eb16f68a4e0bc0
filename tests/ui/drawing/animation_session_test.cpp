/*
 * Checks that the GIF an animation session writes holds the pictures the window would show. The
 * first test plays real runs: a live display draws the map and chart, then a witness copies them
 * and hands the same moment to the session, and the decoded frames must match the copies pixel by
 * pixel. The other tests call the session by hand and compare the exact messages of what it
 * refuses. The session's bytes go through a sink into a string, which is decoded only after
 * Finish().
 */
#include "ui/drawing/animation_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model/run_driver.h"
#include "runs/records/chart_recorder.h"
#include "runs/records/picture_loader.h"
#include "tests/support/decoded_gif.h"
#include "ui/drawing/drawing_display.h"
#include "ui/drawing/side_by_side.h"

namespace groupsim::ui {
namespace {

using testing::Decode;
using testing::DecodedGif;
using testing::FirstDifference;

// At each moment groupsim-cli takes a frame: keeps what the window shows,
// and gives the session the world and the chart's column as the CLI does.
class FrameWitness : public RunEvents {
public:
    // Keeps references only, so the map, chart and session must outlive the witness.
    FrameWitness(const MapView& map, const EvolutionChart& chart, AnimationSession& session)
        : map_(map), chart_(chart), session_(session) {}

    void PhaseStarted(const RunState&, const World& world) override {
        // The copy is of what the live display has just drawn, so the witness must get each event
        // after that display.
        shown.push_back(SideBySide(map_.Image(), chart_.Image()));
        session_.PhaseStarted(StateOf(world));
    }
    void RoundFinished(const RunState& run, const World& world) override {
        shown.push_back(SideBySide(map_.Image(), chart_.Image()));
        session_.RoundFinished(StateOf(world), runs::ChartColumn(world, run.Round));
    }

    std::vector<QImage> shown;

private:
    // The state returned points into `groups_`, which the next call fills anew, so it is good only
    // for the session call it is made for.
    GroupsimWorldState StateOf(const World& world) {
        runs::CopyCellGroups(world, groups_);
        return {world.Width(), world.Height(), world.Population, world.GroupCount, groups_.data()};
    }

    const MapView& map_;
    const EvolutionChart& chart_;
    AnimationSession& session_;
    std::vector<int32_t> groups_;
};

TEST(AnimationSessionTest, EachFrameIsWhatTheWindowShowsAtThatMoment) {
    struct Case {
        const char* Name;
        WorldParams Params;
        uint32_t Seed;
        int DelayMs;
        // Guards against a run too short to test anything: 28 is the phase's first frame and 27
        // rounds, 5 is two phase starts and at least three rounds.
        size_t MinFrames;
    };
    WorldParams longChange;  // 27 rounds: the chart turns a page
    longChange.ThresholdItem = 0;
    WorldParams moveChange;  // two phases on a non-square world with empty cells
    moveChange.PlayMode = play_mode::MoveChange;
    moveChange.Width = 60;
    moveChange.Height = 40;
    moveChange.Vacancy = 0.1;
    moveChange.MaxRounds = 3;
    for (const Case& c : {Case{"change, 27 rounds", longChange, 2, 200, 28},
                          Case{"move change, 60x40, vacancy 0.1", moveChange, 7, 70, 5}}) {
        SCOPED_TRACE(c.Name);
        std::string bytes;
        AnimationSession session([&bytes](const char* data, size_t size) { bytes.append(data, size); },
                                 c.DelayMs);
        auto world = std::make_unique<World>();
        MapView map(*world);
        EvolutionChart chart(*world);
        DrawingDisplay live(map, chart, [] { return testing::WindowSize; });
        FrameWitness witness(map, chart, session);
        RandomGenerator random(c.Seed);
        RunEventFanOut events;
        // The order matters: the live display has to draw an event before the witness copies the
        // map and chart.
        events.Add(live);
        events.Add(witness);
        RunDriver(*world, c.Params, random, events).Run();
        session.Finish();

        ASSERT_GE(witness.shown.size(), c.MinFrames);
        const DecodedGif decoded = Decode(bytes);
        // The loop indexes both lists by the same i, so unequal lengths must stop the test here.
        ASSERT_EQ(decoded.Frames.size(), witness.shown.size());
        for (size_t i = 0; i < witness.shown.size(); ++i)
            EXPECT_EQ(FirstDifference(decoded.Frames[i], witness.shown[i]), "") << "frame " << i;
        // GIF counts delays in hundredths of a second, so 200 ms is stored as 20 and 70 ms as 7.
        EXPECT_EQ(decoded.DelayUnits, std::vector<int>(decoded.Frames.size(), c.DelayMs / 10));
        // A loop count of 0 makes a GIF repeat without end.
        EXPECT_EQ(decoded.LoopCount, 0);
    }
}

// Passes only when `call` throws a logic error with exactly this message; an exception of another
// kind is not caught and fails the whole test.
void ExpectRefusal(const std::function<void()>& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "accepted what should fail with: " << message;
    } catch (const std::logic_error& failure) {
        EXPECT_EQ(failure.what(), message);
    }
}

// What comes through the library's C interface is checked before it is drawn;
// a refused call leaves nothing in the file.
TEST(AnimationSessionTest, RefusesWhatItCannotDrawAndCallsOutOfOrder) {
    std::string bytes;
    const ByteSink sink = [&bytes](const char* data, size_t size) { bytes.append(data, size); };
    ExpectRefusal([&] { AnimationSession(sink, -10); },
                  "a frame delay of -10 ms is outside GIF's 0 to 655350 ms");

    AnimationSession session(sink, 100);
    std::vector<int32_t> cells = {1, 2, 0, 2, 1, 1, 0, 0, 2, 2, 1, 2};  // 4 x 3
    const GroupsimWorldState world{4, 3, 8, 2, cells.data()};
    // Each list of counts adds up to the world's 8 agents, with a 0 in front because groups are
    // numbered from 1.
    GroupsimChartColumn column{1, {0, 4, 4}, {0, 3, 5}};
    ExpectRefusal([&] { session.RoundFinished(world, column); },
                  "a round of the animation came before any phase");
    ExpectRefusal([&] { session.Finish(); }, "an animation needs a phase before it ends");
    // Each world differs from the good one in a single number, so only that number can be the
    // cause. The last declares one group while its second cell holds group 2.
    const std::pair<GroupsimWorldState, const char*> badWorlds[] = {
        {{0, 3, 8, 2, cells.data()}, "a world of 0 x 3 cells cannot be drawn"},
        {{4, 3, 0, 2, cells.data()}, "a world of 2 groups and 0 agents cannot be drawn"},
        {{4, 3, 8, 11, cells.data()}, "a world of 11 groups and 8 agents cannot be drawn"},
        {{4, 3, 8, 1, cells.data()}, "a cell holds group 2 of a world of 1 groups"},
    };
    for (const auto& bad : badWorlds) ExpectRefusal([&] { session.PhaseStarted(bad.first); }, bad.second);
    EXPECT_EQ(bytes, "");

    // The session still takes a good phase after all those refusals.
    session.PhaseStarted(world);
    ExpectRefusal(
        [&] {
            // 3 x 4 has the same 12 cells as 4 x 3, so comparing the number of cells would not be
            // enough.
            session.RoundFinished({3, 4, 8, 2, cells.data()}, column);
        },
        "a round's world of 3 x 4 cells in a phase of 4 x 3");
    ExpectRefusal([&] { session.RoundFinished(world, {0, {}, {}}); }, "a chart column of round 0");
    // `world` points at this array, so the round below is given the changed cell.
    cells[2] = 2;
    session.RoundFinished(world, column);
    session.Finish();
    // One frame for the phase and one for the accepted round; the two refused rounds added none.
    EXPECT_EQ(Decode(bytes).Frames.size(), 2u);
}

// A scale is refused at once when no world could be drawn at it, and a world
// when its map at the scale is too large or not the size of the first phase's.
TEST(AnimationSessionTest, RefusesScalesAndWorldsItCannotDrawAt) {
    std::string bytes;
    const ByteSink sink = [&bytes](const char* data, size_t size) { bytes.append(data, size); };
    for (const int cellPixels : {-1, 65})
        ExpectRefusal([&] { AnimationSession(sink, 100, cellPixels); },
                      "a map cannot be drawn " + std::to_string(cellPixels) + " pixels a cell, only 1..64");

    AnimationSession session(sink, 100, 64);
    // Enough cells for the largest world below; the smaller ones use only the first part of them.
    std::vector<int32_t> cells(size_t(65) * 64, 1);
    ExpectRefusal(
        [&] {
            session.PhaseStarted({65, 64, 10, 1, cells.data()});
        },
        "a map of 4160 x 4096 pixels is larger than 16777216 pixels");
    // At 64 pixels a cell this map is 4096 x 4096, exactly the 16777216 pixels allowed. It also
    // shows that the refused world did not settle the animation's size.
    session.PhaseStarted({64, 64, 10, 1, cells.data()});
    ExpectRefusal(
        [&] {
            // Small enough to draw, so it is refused only for being a row short of the first
            // phase's world.
            session.PhaseStarted({64, 63, 10, 1, cells.data()});
        },
        "a phase's world of 64 x 63 cells in an animation whose world is 64 x 64");
    session.Finish();
    const DecodedGif decoded = Decode(bytes);
    ASSERT_EQ(decoded.Frames.size(), 1u);
    // The scale widens the map alone; the chart beside it keeps its own width.
    EXPECT_EQ(decoded.Frames[0].width(), 64 * 64 + ProcessBoxSize.width());
}

}  // namespace
}  // namespace groupsim::ui
