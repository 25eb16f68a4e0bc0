// A run on a thread of its own, shown on the window's thread: whatever the
// display speed, pauses, steps and stops, the screen hears the run's log and
// ends on its world; its animation is made again beside it. No widgets
// here, so that ThreadSanitizer sees all there is of the threads.

#include "ui/window/live_run.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <string>
#include <vector>

#include "model/run_driver.h"
#include "model/scenario.h"
#include "runs/files/output_file.h"
#include "runs/records/animation_output.h"
#include "runs/request/run_arguments.h"
#include "runs/request/run_request.h"
#include "tests/support/temp_files.h"
#include "ui/window/animation_save.h"

namespace groupsim::ui {
namespace {

constexpr uint32_t Seed = 5;

// Writes down what reaches the screen.
class Screen : public RunEvents {
public:
    void AppendLog(std::string_view text) override { log.emplace_back(text); }
    void ShowPosition(int n) override { lastPosition = n; }
    std::vector<std::string> log;
    int lastPosition = 0;
};

// The same run headless, stepped `agentSteps` agents and stopped, or whole.
struct Headless {
    Headless(const WorldParams& params, int64_t agentSteps = -1)
        : run(params, Seed, {.Log = [this](std::string_view line) { log.emplace_back(line); }}) {
        if (agentSteps < 0) {
            run.Run();
            return;
        }
        for (int64_t step = 0; step < agentSteps; ++step) run.StepAgent();
        run.Stop();
    }
    std::vector<std::string> log;
    runs::SingleRun run;
};

bool Reaches(const LiveRun& live, LiveRun::State state) {
    return QTest::qWaitFor([&] { return live.CurrentState() == state; }, 120000);
}

WorldParams Params(const std::vector<std::string>& args) {
    return runs::ParseRunArguments(args).Model.Params;
}

const std::vector<std::string> MovesAndChanges = {"--condition", "4:polarized", "--play-mode", "move change",
                                                  "--world",     "40x40",       "--vacancy",   "0.1"};

TEST(LiveRun, EverySpeedEndsOnTheRunsLogAndWorld) {
    const WorldParams params = Params(MovesAndChanges);
    const Headless expected(params);
    for (const DisplaySpeed speed :
         {DisplaySpeed::AgentByAgent, DisplaySpeed::RoundByRound, DisplaySpeed::AtTheEnd}) {
        SCOPED_TRACE(int(speed));
        Screen screen;
        LiveRun live(params, Seed, screen, speed);
        ASSERT_TRUE(Reaches(live, LiveRun::State::Done));
        EXPECT_EQ(screen.log, expected.log);
        EXPECT_TRUE(live.ShownWorld().Grid == expected.run.CurrentWorld().Grid);
        EXPECT_EQ(screen.lastPosition, expected.run.CurrentWorld().Population);
        EXPECT_EQ(live.Run().Counts().Rows().size(), expected.run.Counts().Rows().size());
    }
}

// Pauses, steps, changes of speed and a stop, as a person would make them
// while the run goes on: the log is the whole run's up to the stop.
TEST(LiveRun, PausedSteppedAndStoppedTheRunIsTheWholeRunsBeginning) {
    // A run of 39 rounds, 0.14 s headless, so that it does not end while it
    // runs on between the steps below when the machine keeps this thread
    // waiting: on 40 x 40, whose run takes 10 ms, it sometimes did, and
    // never reached Stopped.
    const WorldParams params = Params({"--condition", "4:polarized", "--play-mode", "move change", "--world",
                                       "100x100", "--vacancy", "0.1"});
    Screen screen;
    LiveRun live(params, Seed, screen, DisplaySpeed::AgentByAgent);
    live.Pause();
    ASSERT_TRUE(Reaches(live, LiveRun::State::Paused));
    const int64_t pausedAt = live.AgentSteps();
    QTest::qWait(50);
    EXPECT_EQ(live.AgentSteps(), pausedAt);
    live.StepRound();
    ASSERT_TRUE(Reaches(live, LiveRun::State::Paused));
    EXPECT_EQ(live.AgentSteps() % PopulationOf(params), 0);  // at the end of a round
    live.SetSpeed(DisplaySpeed::RoundByRound);
    live.Resume();
    QTest::qWait(20);
    live.SetSpeed(DisplaySpeed::AtTheEnd);
    live.Stop();
    ASSERT_TRUE(Reaches(live, LiveRun::State::Stopped));
    const Headless expected(params, live.AgentSteps());
    EXPECT_EQ(screen.log, expected.log);
    EXPECT_EQ(screen.log.back().rfind("Stopped ", 0), 0u) << screen.log.back();
    EXPECT_TRUE(live.ShownWorld().Grid == expected.run.CurrentWorld().Grid);
}

// A run begun to pause after its first round, slowed down and sped up as
// it goes: the run is the same as headless.
TEST(LiveRun, ThePaceLeavesTheRunAsItIs) {
    const WorldParams params = Params(MovesAndChanges);
    const Headless expected(params);
    Screen screen;
    LiveRun live(params, Seed, screen, DisplaySpeed::AgentByAgent, FastestPace - 2,
                 LiveRun::Beginning::FirstRoundOnly);
    ASSERT_TRUE(Reaches(live, LiveRun::State::Paused));
    EXPECT_EQ(live.AgentSteps(), PopulationOf(params));
    live.SetPace(0);
    live.Resume();
    QTest::qWait(50);
    live.SetSpeed(DisplaySpeed::RoundByRound);
    live.SetPace(FastestPace);
    ASSERT_TRUE(Reaches(live, LiveRun::State::Done));
    EXPECT_EQ(screen.log, expected.log);
    EXPECT_TRUE(live.ShownWorld().Grid == expected.run.CurrentWorld().Grid);
}

// A window closed during a run ends it at once, without a word in the log.
TEST(LiveRun, AbandonedWhileRunningItEnds) {
    Screen screen;
    {
        LiveRun live(Params({"--world", "300x300"}), Seed, screen, DisplaySpeed::AgentByAgent);
        QTest::qWait(20);
    }
    for (const std::string& line : screen.log) EXPECT_EQ(line.find("Stopped"), std::string::npos);
}

// A run's animation made again beside the window: a stopped run's is the
// same run made headless to where it stopped, and a save dropped before it
// is made leaves no file.
TEST(LiveRun, ItsAnimationIsMadeAgainOnAThreadOfItsOwn) {
    // 390 000 agents in 39 rounds: it is stopped long before its end.
    const WorldParams params = Params({"--condition", "4:polarized", "--play-mode", "move change", "--world",
                                       "100x100", "--vacancy", "0.1"});
    Screen screen;
    LiveRun live(params, Seed, screen, DisplaySpeed::AtTheEnd);
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.AgentSteps() > 3000; }, 120000));
    live.Stop();
    ASSERT_TRUE(Reaches(live, LiveRun::State::Stopped));
    const testing::TempDir dir;
    const runs::RunRequest request{.Params = params, .Seed = Seed, .ScenarioFile = {}, .WorldFile = {}};
    AnimationSave save(live, request, (dir / "saved.gif").string());
    { const AnimationSave dropped(live, request, (dir / "dropped.gif").string()); }

    runs::OutputFile expected("--animation", (dir / "expected.gif").string());
    runs::AnimationOutput animation(expected, GroupsimDefaultFrameDelayMs);
    runs::SingleRun again(params, Seed, {.Watcher = &animation});
    for (int64_t step = 0; step < live.AgentSteps(); ++step) again.StepAgent();
    again.Stop();
    animation.Finish();
    expected.Finish();
    expected.Commit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return save.Ended(); }, 120000));
    EXPECT_EQ(save.Progress(), 1.0);
    save.Commit();
    const std::string saved = testing::ReadFile(dir / "saved.gif");
    EXPECT_FALSE(saved.empty());
    EXPECT_TRUE(saved == testing::ReadFile(dir / "expected.gif"));
    EXPECT_FALSE(std::filesystem::exists(dir / "dropped.gif"));
    EXPECT_EQ(dir.Files().size(), 2u);
}

}  // namespace
}  // namespace groupsim::ui
