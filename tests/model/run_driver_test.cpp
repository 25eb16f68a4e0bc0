/*
 * Runs whole, stepped and stopped simulations through RunDriver and checks the sequence of events,
 * the final world and the stop rules. Recorded calls are reduced to an outline of set-up, rounds
 * and report, which is compared with one put together from Concat, Rounds and a fixed report,
 * while the calls for single agents are checked apart. Further tests make the same run in
 * different step sizes or with different listeners and expect equal results. The stop rules are
 * provoked by rounds whose visits are replaced by a callback that sets the change count. Fixed
 * seeds make the runs repeatable.
 */
#include "model/run_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "model/scenario.h"
#include "tests/model/recording_display.h"

namespace groupsim {
namespace {

using testing::RecordingDisplay;
using Op = RecordingDisplay::Op;

// The calls of a run with the per-agent ones left out, which
// ExpectAgentSteps checks round by round.
std::vector<std::string> Outline(const std::vector<RecordingDisplay::Call>& calls) {
    std::vector<std::string> outline;
    for (const auto& call : calls) {
        switch (call.What) {
            case Op::ClearMap:
                outline.push_back("ClearMap");
                break;
            case Op::DrawMap:
                outline.push_back("DrawMap");
                break;
            case Op::DrawChartFrame:
                outline.push_back("DrawChartFrame");
                break;
            case Op::ShowRound:
                outline.push_back("ShowRound " + std::to_string(call.A));
                break;
            case Op::DrawChartRound:
                outline.push_back("DrawChartRound " + std::to_string(call.A));
                break;
            case Op::AppendLog:
                outline.push_back(call.Text);
                break;
            // Listed without output rather than left to a default, so the two omissions are
            // explicit.
            case Op::ShowPosition:
            case Op::DrawCell:
                break;
        }
    }
    return outline;
}

// Between each ShowRound and its DrawChartRound: positions 1..2500 in turn; in
// a change phase each followed by exactly one DrawCell, the agents' cells
// all distinct; in a move phase DrawCell only in pairs after a move.
void ExpectAgentSteps(const std::vector<RecordingDisplay::Call>& calls, bool changePhase) {
    // Needs a list in which each ShowRound is followed by a DrawChartRound, because the inner loop
    // ends only there. A run stopped inside a round does not qualify.
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].What != Op::ShowRound) continue;
        std::set<std::pair<int, int>> cells;
        int position = 0;
        size_t j = i + 1;
        for (; calls[j].What != Op::DrawChartRound; ++j) {
            const auto& call = calls[j];
            if (call.What == Op::ShowPosition) {
                ASSERT_EQ(call.A, ++position);
                // In a move phase the drawings that follow a position are met on later turns of
                // the loop, in the branch below.
                if (!changePhase) continue;
                ASSERT_EQ(calls[j + 1].What, Op::DrawCell);
                cells.emplace(calls[j + 1].A, calls[j + 1].B);
                // Skips the DrawCell just read; otherwise the next turn would take it for a stray
                // call and fail.
                ++j;
            } else {
                ASSERT_FALSE(changePhase) << "unexpected call in a change step";
                ASSERT_EQ(call.What, Op::DrawCell);
            }
        }
        ASSERT_EQ(position, AgentCount);
        // As the set drops duplicates, its size equals the number of agents only if no cell was
        // drawn twice.
        if (changePhase) {
            ASSERT_EQ(cells.size(), size_t(AgentCount));
        }
        // Resumes after this round's DrawChartRound.
        i = j;
    }
}

// The first log line belongs to round `first`, so the list needs at least last - first + 1
// entries. Rounds(1, 2, {"#1 : 0  ", "#2 : 0  "}) gives six lines: ShowRound 1, DrawChartRound 1,
// "#1 : 0  ", then the same three for round 2.
std::vector<std::string> Rounds(int first, int last, const std::vector<std::string>& logLines) {
    std::vector<std::string> outline;
    for (int round = first; round <= last; ++round) {
        outline.push_back("ShowRound " + std::to_string(round));
        outline.push_back("DrawChartRound " + std::to_string(round));
        outline.push_back(logLines[round - first]);
    }
    return outline;
}

// The end line, then a symmetric table with a zero diagonal. The second row is 5.0 from each of
// the last three, which are 1.5 from one another.
const std::vector<std::string> ReportOfThreeVersusOne = {"Normal End of Job",    " 0.0 1.0 1.0 1.0 1.0",
                                                         " 1.0 0.0 5.0 5.0 5.0", " 1.0 5.0 0.0 1.5 1.5",
                                                         " 1.0 5.0 1.5 0.0 1.5", " 1.0 5.0 1.5 1.5 0.0"};

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Log lines of the rounds only (those that start with '#').
std::vector<std::string> RoundLines(const std::vector<std::string>& log, size_t from = 0) {
    // Stops at the first line without '#', so the rounds of a later phase are reached only by
    // passing `from` beyond the report between them.
    std::vector<std::string> lines;
    for (size_t i = from; i < log.size() && log[i][0] == '#'; ++i) lines.push_back(log[i]);
    return lines;
}

// With no empty cell nobody can move, so each round logs 0 changes and the second one ends the
// phase.
TEST(RunDriver, MovePhaseOnAFullWorldStopsAfterTwoQuietRounds) {
    World world;
    WorldParams params;
    params.PlayMode = play_mode::Move;
    RandomGenerator random(3);
    RecordingDisplay display;
    RunDriver(world, params, random, display).Run();

    const auto expected = Concat({{"ClearMap", "DrawMap", "DrawChartFrame"},
                                  Rounds(1, 2, {"#1 : 0  ", "#2 : 0  "}),
                                  ReportOfThreeVersusOne});
    EXPECT_EQ(Outline(display.calls), expected);
    ExpectAgentSteps(display.calls, false);
}

// A whole run of "4:polarized" with threshold 0.1, which settles in a few rounds.
class PolarizedRun : public ::testing::Test {
protected:
    // The driver lives only as long as this call, so its final state is copied into `end` for the
    // tests to read.
    void Run(int playMode) {
        params.Condition = 4;
        params.ThresholdItem = 0;
        params.PlayMode = playMode;
        RandomGenerator random(7);
        RunDriver driver(world, params, random, display);
        driver.Run();
        end = driver.State();
    }

    const std::vector<std::string> report = {"Normal End of Job", " 0.0 1.0 1.0 1.0", " 1.0 0.0 2.5 5.0",
                                             " 1.0 2.5 0.0 2.5", " 1.0 5.0 2.5 0.0"};
    World world;
    WorldParams params;
    RecordingDisplay display;
    RunState end;
};

TEST_F(PolarizedRun, ChangePhaseSetsUpOnceAndLogsEveryRound) {
    Run(play_mode::Change);
    const auto rounds = RoundLines(display.LogLines());
    // One log line per round. The outline below is built from these same lines, so it checks their
    // place and not their change counts.
    ASSERT_EQ(int(rounds.size()), end.Round);
    EXPECT_EQ(Outline(display.calls),
              Concat({{"ClearMap", "DrawMap", "DrawChartFrame"}, Rounds(1, end.Round, rounds), report}));
    ExpectAgentSteps(display.calls, true);
    // The phase stopped on its last round, and only then.
    EXPECT_NE(end.StopRules, 0);
    // One of three endings must hold: the round limit, a last round without changes, or the
    // consensus bit in StopRules.
    EXPECT_TRUE(end.Round == MaxRounds || rounds.back() == "#" + std::to_string(end.Round) + " : 0  " ||
                (end.StopRules & Consensus));
}

TEST_F(PolarizedRun, MoveThenChangeGoesOnWithTheMovedWorld) {
    Run(play_mode::MoveChange);
    // The move phase logs two round lines and a report of five, so the change phase's lines start
    // at index 2 + 5 = 7.
    const auto changeRounds = RoundLines(display.LogLines(), 2 + report.size());
    ASSERT_EQ(int(changeRounds.size()), end.Round);
    // The map is cleared and drawn once only; the second phase opens with a new chart frame and
    // counts its rounds from 1 again.
    EXPECT_EQ(Outline(display.calls), Concat({{"ClearMap", "DrawMap", "DrawChartFrame"},
                                              Rounds(1, 2, {"#1 : 0  ", "#2 : 0  "}),
                                              report,
                                              {"DrawChartFrame"},
                                              Rounds(1, end.Round, changeRounds),
                                              report}));
}

TEST(RunDriver, EveryStartReseedsSoAFixedSeedRepeatsTheSetUp) {
    WorldParams params;
    World expected, world;
    // Both generators start from seed 99. The worlds can match only if EnterPhase makes the set-up
    // from the very start of the sequence; a draw ahead of it would shift the numbers that follow.
    RandomGenerator setUpOnly(99), run(99);
    SetUpWorld(expected, params, setUpOnly);

    RunEvents unheard;
    RunDriver driver(world, params, run, unheard);
    driver.EnterPhase();
    EXPECT_TRUE(expected.Grid == world.Grid);
    EXPECT_TRUE(expected.Agents == world.Agents);
}

TEST(RunDriver, EveryRoundOpensWithAFreshPermutation) {
    World world;
    WorldParams params;
    RandomGenerator random(5);
    RunEvents unheard;
    RunDriver driver(world, params, random, unheard);
    driver.EnterPhase();
    std::vector<std::vector<int>> orders;
    for (int round = 0; round < 2; ++round) {
        // Read before the step, so that the difference taken in the callback covers just the draws
        // between the opening of the round and its visits.
        const uint64_t before = random.DrawCount();
        driver.StepRoundInPlaceOfVisits([&](RunState& run, World&) {
            // DrawCount counts bounded draws and not raw generator outputs, so rejected outputs do
            // not disturb the figure: 2 * 10 * 2500 = 50,000 a round.
            EXPECT_EQ(random.DrawCount() - before, 2u * 10 * AgentCount);
            // The order starts at index 1; entry 0 is not part of it.
            orders.emplace_back(run.Order.begin() + 1, run.Order.end());
        });
    }
    ASSERT_EQ(orders.size(), 2u);
    // Takes each order by value: sorting a reference would make both orders equal and break the
    // last check.
    for (std::vector<int> order : orders) {
        std::sort(order.begin(), order.end());
        for (int p = 0; p < AgentCount; ++p) ASSERT_EQ(order[p], p + 1);
    }
    EXPECT_NE(orders[0], orders[1]);
}

// A run made with StepAgent, StepRound and Run mixed as a window mixes them.
struct SteppedRun {
    // Holds all that a run leaves behind, so that two runs can be compared after their drivers are
    // gone. Use one object per run, because the display goes on adding to the same list.
    explicit SteppedRun(const WorldParams& params) : params(params) {}

    // Steps by `pattern`: a positive entry visits that many agents, 0 runs
    // the rest of the open round (or the next round); the last entry repeats.
    // Stops before the `stopAfter`-th call when given.
    void Make(const std::vector<int>& pattern, int stopAfter = -1) {
        RunDriver driver(world, params, random, display);
        bool goesOn = true;
        for (int call = 0; goesOn; ++call) {
            // Reached only while the run is still going: if it ends by itself before this call,
            // the loop leaves first and Stop is not called.
            if (call == stopAfter) {
                driver.Stop();
                EXPECT_FALSE(driver.StepAgent());
                break;
            }
            // The index is held at the last entry. With 2500 agents, {1, 999, 0, 2500, 1, 0, 7}
            // visits 1000, finishes the round with 1500 more, makes a whole round, opens another
            // with one agent and finishes it, then goes on by sevens. As 7 does not divide 2500,
            // those steps cross the ends of rounds.
            const int agents = pattern[std::min(size_t(call), pattern.size() - 1)];
            if (agents == 0) goesOn = driver.StepRound();
            for (int a = 0; a < agents && goesOn; ++a) goesOn = driver.StepAgent();
        }
        EXPECT_TRUE(driver.Ended());
    }

    WorldParams params;
    World world;
    RandomGenerator random{17};
    RecordingDisplay display;
};

// Each later setting is a copy of the one before, so all three share condition 4 and threshold
// item 0, and the move setting inherits the 40 x 40 size and the vacancy of 0.2. The order
// matters: the test of stopped runs takes entry 0.
std::vector<WorldParams> SteppedSettings() {
    WorldParams moveChange;
    moveChange.Condition = 4;
    moveChange.ThresholdItem = 0;
    WorldParams changeWithGaps = moveChange;
    changeWithGaps.PlayMode = play_mode::Change;
    changeWithGaps.Width = changeWithGaps.Height = 40;
    changeWithGaps.Vacancy = 0.2;
    WorldParams moveWithGaps = changeWithGaps;
    moveWithGaps.PlayMode = play_mode::Move;
    return {moveChange, changeWithGaps, moveWithGaps};
}

TEST(RunDriver, StepsOfAnySizeMakeTheCallsAndWorldOfAWholeRun) {
    for (const WorldParams& params : SteppedSettings()) {
        SteppedRun whole(params), stepped(params);
        // The reference run is made round by round with StepRound.
        whole.Make({0});
        // Odd sizes that cross the ends of rounds and phases, rounds run from
        // inside an open one, and single agents.
        stepped.Make({1, 999, 0, 2500, 1, 0, 7});
        EXPECT_EQ(stepped.display.calls.size(), whole.display.calls.size());
        // Given both ends of both lists, std::equal also returns false when their lengths differ.
        EXPECT_TRUE(std::equal(stepped.display.calls.begin(), stepped.display.calls.end(),
                               whole.display.calls.begin(), whole.display.calls.end(),
                               [](const auto& a, const auto& b) {
                                   return a.What == b.What && a.A == b.A && a.B == b.B && a.Text == b.Text;
                               }));
        EXPECT_TRUE(stepped.world.Grid == whole.world.Grid);
    }
}

// Hears the log and the state at the end of every round, and no agent's
// step unless it is Stepwise.
struct RoundEnds : RunEvents {
    void AppendLog(std::string_view text) override { heard.emplace_back(text); }
    // Writes down the fields that the last visit of a round leaves in the run's state, so a round
    // that skips the agent events but forgets to update them shows up as a different line.
    void RoundFinished(const RunState& run, const World&) override {
        heard.push_back(std::to_string(run.Position) + " " + std::to_string(run.CurrentAgent) + " " +
                        std::to_string(run.CellX) + "," + std::to_string(run.CellY) + " " +
                        std::to_string(run.ChangeCount));
    }
    std::vector<std::string> heard;
};
// The empty override is enough: overriding ShowPosition makes the fan-out count this listener as
// hearing agent steps, though nothing extra is written down.
struct Stepwise : RoundEnds {
    void ShowPosition(int) override {}
};

// A change round that nobody hears agent by agent skips those events: it
// must leave the world, the draws and the run's state as a heard one does,
// whole or entered after some agents were stepped, on worlds whose choices
// ask for their lines ahead (300 x 300) and whose changes wait (700 x 700).
TEST(RunDriver, ARoundUnheardStepByStepEndsAsAHeardOne) {
    std::vector<WorldParams> settings = SteppedSettings();
    // Starts from the default parameters, not from the stepped settings, and changes only the size
    // and the round limit.
    WorldParams prefetched;
    prefetched.Width = prefetched.Height = 300;
    prefetched.MaxRounds = 3;
    WorldParams deferred = prefetched;
    deferred.Width = deferred.Height = 700;
    deferred.MaxRounds = 1;
    settings.push_back(prefetched);
    settings.push_back(deferred);
    for (const WorldParams& params : settings) {
        for (const std::vector<int>& pattern : {std::vector<int>{0}, std::vector<int>{1, 999, 0, 7}}) {
            RoundEnds quiet;
            Stepwise heard;
            RunEventFanOut quietEvents, heardEvents;
            quietEvents.Add(quiet);
            heardEvents.Add(heard);
            // These two guards keep the test meaningful: if both fan-outs gave the same answer,
            // the two drivers would not differ in what is heard.
            ASSERT_FALSE(quietEvents.HearsAgentSteps());
            ASSERT_TRUE(heardEvents.HearsAgentSteps());
            World quietWorld, heardWorld;
            RandomGenerator quietRandom(5), heardRandom(5);
            RunDriver quietDriver(quietWorld, params, quietRandom, quietEvents);
            RunDriver heardDriver(heardWorld, params, heardRandom, heardEvents);
            // The quiet driver's end steers both, so each gets exactly the same calls; that the
            // heard one has ended too is checked after the loop.
            for (size_t call = 0; !quietDriver.Ended(); ++call) {
                const int agents = pattern[std::min(call, pattern.size() - 1)];
                if (agents == 0) {
                    quietDriver.StepRound();
                    heardDriver.StepRound();
                }
                for (int a = 0; a < agents && !quietDriver.Ended(); ++a) {
                    quietDriver.StepAgent();
                    heardDriver.StepAgent();
                }
            }
            EXPECT_TRUE(heardDriver.Ended());
            EXPECT_EQ(quiet.heard, heard.heard);
            // Equal counts show that neither way of running made an extra draw, even one that left
            // the worlds alike.
            EXPECT_EQ(quietRandom.DrawCount(), heardRandom.DrawCount());
            EXPECT_TRUE(quietWorld.Grid == heardWorld.Grid);
            EXPECT_TRUE(quietWorld.Agents == heardWorld.Agents);
        }
    }
}

TEST(RunDriver, AStoppedRunShowsAPrefixOfTheWholeRunAndWhereItStopped) {
    struct Case {
        std::vector<int> Pattern;
        int StopAfter;
        std::string LastLine;
    };
    // A stop before any step names round 0. 1300 of 2500 agents leave round 1 open, so the line
    // names the iteration, whereas 2500 complete it and the line says "after". Two whole rounds
    // and 7 agents stop in round 3 at iteration 7.
    const Case cases[] = {
        {{1300}, 0, "Stopped after round 0"},
        {{1300}, 1, "Stopped at round 1, iteration 1300"},
        {{2500}, 1, "Stopped after round 1"},
        {{0, 0, 7}, 3, "Stopped at round 3, iteration 7"},
    };
    for (const Case& c : cases) {
        WorldParams params = SteppedSettings()[0];
        SteppedRun whole(params), stopped(params);
        whole.Make({0});
        stopped.Make(c.Pattern, c.StopAfter);
        const auto& calls = stopped.display.calls;
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().What, Op::AppendLog);
        EXPECT_EQ(calls.back().Text, c.LastLine);
        // Also keeps the indexing of the whole run's calls below within bounds.
        ASSERT_LT(calls.size(), whole.display.calls.size());
        // Leaves out the last call, the stop line, which the whole run does not have.
        for (size_t i = 0; i + 1 < calls.size(); ++i) {
            ASSERT_EQ(calls[i].What, whole.display.calls[i].What) << c.LastLine << " call " << i;
            ASSERT_EQ(calls[i].Text, whole.display.calls[i].Text) << c.LastLine << " call " << i;
        }
    }
}

// Drives single rounds with no agent steps, to provoke each stop rule.
class StopRuleTest : public ::testing::Test {
protected:
    // Entering the phase here sets up the world and the chart, so each test starts before round 1.
    StopRuleTest() {
        params.Condition = 3;  // three groups
        driver.EnterPhase();
    }

    void FinishRound(int changes) {
        // The callback stands where the visits would be, and the driver then closes the round and
        // applies its stop rules to this count.
        driver.StepRoundInPlaceOfVisits([changes](RunState& run, World&) { run.ChangeCount = changes; });
    }

    void JoinAll(int group) {
        // Changes the agents' own groups and not the cells of the grid. Agents are numbered from
        // 1.
        for (int a = 1; a <= AgentCount; ++a) world.Agents[a].Group = group;
    }

    World world;
    WorldParams params;
    RandomGenerator random{2};
    RecordingDisplay display;
    // Declared last because members are constructed in order of declaration and the driver is
    // given the four above.
    RunDriver driver{world, params, random, display};
};

TEST_F(StopRuleTest, NoChangeWaitsForTwoQuietRounds) {
    FinishRound(0);
    EXPECT_FALSE(driver.State().StopFlag);
    FinishRound(0);
    EXPECT_TRUE(driver.State().StopFlag);
    EXPECT_EQ(driver.State().StopRules, NoChange);
    EXPECT_EQ(RoundLines(display.LogLines()), (std::vector<std::string>{"#1 : 0  ", "#2 : 0  "}));
}

TEST_F(StopRuleTest, QuietRoundAfterABusyOneGoesOn) {
    FinishRound(12);
    FinishRound(0);
    EXPECT_FALSE(driver.State().StopFlag);
    // Index 1 is the latest round and index 2 the one before it: after 12 and then 0 changes they
    // hold 0 and 12.
    EXPECT_EQ(world.ChangeHistory[1], 0);
    EXPECT_EQ(world.ChangeHistory[2], 12);
}

TEST_F(StopRuleTest, RoundLimitLogsTheLastRound) {
    // The limit is 500, so the state is set to 498 and the two steps are rounds 499 and 500. Their
    // changes are not zero, which leaves the limit as the only rule to apply.
    driver.State().Round = MaxRounds - 2;
    FinishRound(31);
    EXPECT_FALSE(driver.State().StopFlag);
    FinishRound(17);
    EXPECT_TRUE(driver.State().StopFlag);
    EXPECT_EQ(driver.State().StopRules, RoundLimit);
    EXPECT_EQ(RoundLines(display.LogLines()).back(), "#500 : 17  ");
}

TEST_F(StopRuleTest, ConsensusIsJudgedOnTheCountsAfterTheRound) {
    JoinAll(2);
    // 40 changes rule out the no-change rule, so consensus alone must stop the run.
    FinishRound(40);
    EXPECT_TRUE(driver.State().StopFlag);
    EXPECT_EQ(driver.State().StopRules, Consensus);
    EXPECT_EQ(world.GroupStats[1][2], AgentCount);
    const auto chartRound =
        std::find_if(display.calls.begin(), display.calls.end(),
                     [](const RecordingDisplay::Call& call) { return call.What == Op::DrawChartRound; });
    // Guarantees an entry after the chart round before it is read. The log line must come directly
    // after the drawing.
    ASSERT_LT(chartRound + 1, display.calls.end());
    EXPECT_EQ(chartRound[1].What, Op::AppendLog);
    EXPECT_EQ(chartRound[1].Text, "#1 : 40  ");
}

TEST_F(StopRuleTest, ConsensusLooksOnlyAtTheScenariosGroups) {
    // An earlier four-group run in which group 4 took everyone.
    world.GroupStats[1][4] = AgentCount;
    // Condition 3 has groups 1 to 3, so a full count at index 4 must not pass for consensus.
    world.GroupStats[2][4] = AgentCount;
    FinishRound(5);
    EXPECT_FALSE(driver.State().StopFlag);
}

TEST_F(StopRuleTest, SeveralRulesStopOnceWithOneLine) {
    JoinAll(1);
    driver.State().Round = MaxRounds - 1;  // the history holds a quiet round before it
    FinishRound(0);
    // The rules are bits combined with OR, so one round can report all three.
    EXPECT_EQ(driver.State().StopRules, RoundLimit | NoChange | Consensus);
    const auto log = display.LogLines();
    ASSERT_EQ(RoundLines(log), std::vector<std::string>{"#500 : 0  "});
    // The report follows the single round line at once, however many rules applied.
    EXPECT_EQ(log[1], "Normal End of Job");
}

TEST(RunLog, RoundLinesAndReportEntries) {
    EXPECT_EQ(RoundLogLine(37, 412), "#37 : 412  ");
    EXPECT_EQ(RoundLogLine(500, 2500), "#500 : 2500  ");
    EXPECT_EQ(FormatDistance(2.3), "2.3");
    EXPECT_EQ(FormatDistance(0.0), "0.0");
    EXPECT_EQ(FormatDistance(12.34), "12.3");
    // From here the first decimal is no longer kept: 123.45 gives "123.0", while 12.34 still gives
    // "12.3".
    EXPECT_EQ(FormatDistance(123.45), "123.0");
    // -1.25 is exact in binary, so this fixes how a tie comes out: -1.2 and not -1.3.
    EXPECT_EQ(FormatDistance(-1.25), "-1.2");
}

TEST(RunLog, ReportOfThreeVersusOne) {
    World world;
    WorldParams params;
    RandomGenerator random(1);
    RecordingDisplay display;
    RunDriver(world, params, random, display).Run();
    const auto log = display.LogLines();
    // Makes sure that stepping back six lines from the end stays inside the log.
    ASSERT_GT(log.size(), ReportOfThreeVersusOne.size());
    EXPECT_EQ(std::vector(log.end() - ptrdiff_t(ReportOfThreeVersusOne.size()), log.end()),
              ReportOfThreeVersusOne);
}

}  // namespace
}  // namespace groupsim
