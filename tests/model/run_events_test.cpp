/*
 * Checks which listeners RunEventFanOut passes an event to, and the order in which a real run
 * sends its events. The listeners write text into one shared vector, so its order is the order of
 * the calls across all of them. The first test fires each event by hand through a fan-out of four
 * listeners. The second records a short run of two phases and looks back from each PhaseStarted,
 * AgentActed and RoundFinished at the entries that must come just before it.
 */
#include "model/run_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/random_generator.h"
#include "model/run_driver.h"

namespace groupsim {
namespace {

// Writes down every event it hears, as "<name> <event> <numbers>".
class EveryEvent : public RunEvents {
public:
    // Keeps a reference to the list, which must outlive the listener and may be shared with
    // others.
    EveryEvent(std::vector<std::string>& heard, std::string name) : heard_(heard), name_(std::move(name)) {}

    void DrawCell(int X, int Y) override { Hear("DrawCell " + Pair(X, Y)); }
    void ClearMap() override { Hear("ClearMap"); }
    void DrawMap() override { Hear("DrawMap"); }
    void DrawChartFrame() override { Hear("DrawChartFrame"); }
    void DrawChartRound(int round) override { Hear("DrawChartRound " + std::to_string(round)); }
    void ShowRound(int n) override { Hear("ShowRound " + std::to_string(n)); }
    void ShowPosition(int n) override { Hear("ShowPosition " + std::to_string(n)); }
    void AppendLog(std::string_view text) override { Hear("AppendLog " + std::string(text)); }
    void PhaseStarted(const RunState& run, const World&) override {
        Hear("PhaseStarted " + std::to_string(run.Phase));
    }
    // The position comes from the run's state, the two cells from the action.
    void AgentActed(const RunState& run, const World&, const AgentAction& action) override {
        Hear("AgentActed " + std::to_string(run.Position) + " " + Pair(action.Before.X, action.Before.Y) +
             " " + Pair(action.After.X, action.After.Y));
    }
    void RoundFinished(const RunState& run, const World&) override {
        Hear("RoundFinished " + std::to_string(run.Round));
    }

private:
    static std::string Pair(int a, int b) { return std::to_string(a) + "," + std::to_string(b); }
    // Without a name the event stands alone, so a test can match it from its first character.
    void Hear(const std::string& event) { heard_.push_back(name_.empty() ? event : name_ + " " + event); }

    std::vector<std::string>& heard_;
    std::string name_;
};

// Hears the map's cells and the log only.
class CellsAndLog : public RunEvents {
public:
    explicit CellsAndLog(std::vector<std::string>& heard) : heard_(heard) {}
    void DrawCell(int, int) override { heard_.push_back("cells DrawCell"); }
    void AppendLog(std::string_view) override { heard_.push_back("cells AppendLog"); }

private:
    std::vector<std::string>& heard_;
};

// Its overrides are its base's.
class CellsAndLogAgain : public CellsAndLog {
public:
    using CellsAndLog::CellsAndLog;
};

TEST(RunEventFanOut, PassesEachEventInTheOrderAddedToThoseThatHearIt) {
    std::vector<std::string> heard;
    EveryEvent every(heard, "every");
    CellsAndLog cells(heard);
    // Declares no override itself, so it shows that those inherited from a class between it and
    // RunEvents still count as hearing.
    CellsAndLogAgain cellsAgain(heard);
    EveryEvent unnamed(heard, "erased");
    RunEventFanOut fanOut;
    EXPECT_TRUE(fanOut.Empty());
    // The order of these four calls is the order expected within each case below.
    fanOut.Add(cells);
    fanOut.Add(every);
    fanOut.Add(cellsAgain);
    fanOut.Add(static_cast<RunEvents&>(unnamed));  // seen as RunEvents only: hears everything
    EXPECT_FALSE(fanOut.Empty());

    // Value-initialised, so the phase, round and position that appear in the expected texts are 0.
    const RunState run{};
    const World world{};
    struct Case {
        std::function<void()> Event;
        std::vector<std::string> Heard;
    };
    const std::vector<Case> cases = {
        {[&] { fanOut.DrawCell(2, 3); },
         {"cells DrawCell", "every DrawCell 2,3", "cells DrawCell", "erased DrawCell 2,3"}},
        {[&] { fanOut.AppendLog("#1 : 0  "); },
         {"cells AppendLog", "every AppendLog #1 : 0  ", "cells AppendLog", "erased AppendLog #1 : 0  "}},
        {[&] { fanOut.ShowPosition(7); }, {"every ShowPosition 7", "erased ShowPosition 7"}},
        {[&] { fanOut.ClearMap(); }, {"every ClearMap", "erased ClearMap"}},
        {[&] { fanOut.DrawMap(); }, {"every DrawMap", "erased DrawMap"}},
        {[&] { fanOut.DrawChartFrame(); }, {"every DrawChartFrame", "erased DrawChartFrame"}},
        {[&] { fanOut.DrawChartRound(4); }, {"every DrawChartRound 4", "erased DrawChartRound 4"}},
        {[&] { fanOut.ShowRound(5); }, {"every ShowRound 5", "erased ShowRound 5"}},
        {[&] { fanOut.PhaseStarted(run, world); }, {"every PhaseStarted 0", "erased PhaseStarted 0"}},
        {[&] {
             // Different cells before and after, so that swapping them would show in the text.
             fanOut.AgentActed(run, world, {1, {1, 2}, {3, 4}, 1, 1});
         },
         {"every AgentActed 0 1,2 3,4", "erased AgentActed 0 1,2 3,4"}},
        {[&] { fanOut.RoundFinished(run, world); }, {"every RoundFinished 0", "erased RoundFinished 0"}},
    };
    for (const Case& c : cases) {
        // Each case is compared with the whole list, so the entries of the previous one must go
        // first.
        heard.clear();
        c.Event();
        EXPECT_EQ(heard, c.Heard);
    }
}

// The moment of each event in the run: what a screen shows and what is
// written down come in one sequence.
TEST(RunEvents, ARunTellsEachStepAfterItsDrawingAndEachRoundAfterItsLogLine) {
    WorldParams params;
    // Both phases are needed: the first gives moves, the second gives changes in place. The
    // vacancy of 0.1 leaves cells to move to.
    params.PlayMode = play_mode::MoveChange;
    params.Width = params.Height = 36;
    params.Vacancy = 0.1;
    params.MaxRounds = 2;
    auto world = std::make_unique<World>();
    RandomGenerator random(4);
    std::vector<std::string> heard;
    EveryEvent every(heard, "");
    RunDriver(*world, params, random, every).Run();

    // The bounds check lets callers ask about a neighbouring index without testing it first.
    const auto starts = [&](size_t i, const std::string& prefix) {
        return i < heard.size() && heard[i].compare(0, prefix.size(), prefix) == 0;
    };
    int phases = 0, moves = 0, changes = 0, rounds = 0;
    for (size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(heard[i]);
        if (starts(i, "PhaseStarted")) {
            ++phases;
            // Protects the look back at i - 1; the other branches guard theirs in the same way.
            ASSERT_GE(i, 1u);
            EXPECT_EQ(heard[i - 1], "DrawChartFrame");
        } else if (starts(i, "AgentActed")) {
            // "AgentActed <position> <before> <after>"
            const std::string position = heard[i].substr(11, heard[i].find(' ', 11) - 11);
            // "AgentActed " has 11 characters and one space follows the position. In "AgentActed
            // 12 3,4 5,6" the position is "12" and the cells start at 12 + 2 = 14, giving "3,4
            // 5,6".
            const std::string cells = heard[i].substr(12 + position.size());
            const std::string before = cells.substr(0, cells.find(' ')),
                              after = cells.substr(cells.find(' ') + 1);
            // Different cells mean a move, which draws the new cell first and the old one second,
            // both before the event itself. Equal cells are taken as a change, with one drawing.
            // An agent that stayed put in the move phase without being drawn would fail there if
            // it sent this event.
            if (before != after) {
                ++moves;
                ASSERT_GE(i, 3u);
                EXPECT_EQ(heard[i - 3], "ShowPosition " + position);
                EXPECT_EQ(heard[i - 2], "DrawCell " + after);
                EXPECT_EQ(heard[i - 1], "DrawCell " + before);
            } else {
                ++changes;
                ASSERT_GE(i, 2u);
                EXPECT_EQ(heard[i - 2], "ShowPosition " + position);
                EXPECT_EQ(heard[i - 1], "DrawCell " + after);
            }
        } else if (starts(i, "RoundFinished")) {
            ++rounds;
            // "RoundFinished " has 14 characters; the rest is the round number.
            const std::string round = heard[i].substr(14);
            ASSERT_GE(i, 2u);
            EXPECT_EQ(heard[i - 2], "DrawChartRound " + round);
            EXPECT_TRUE(starts(i - 1, "AppendLog #" + round + " : "));
        }
    }
    EXPECT_EQ(phases, 2);
    // Two phases of two rounds each, so neither phase may stop before its limit.
    EXPECT_EQ(rounds, 4);
    // Without these two counts the test would pass even if one of the branches above had never
    // run.
    EXPECT_GT(moves, 0);
    EXPECT_GT(changes, 0);
    // Each phase's report follows its last round's end.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "AppendLog Normal End of Job"), 2);
    // Starts at 1 because each report line is compared with the entry before it. The round number
    // begins anew in each phase, so it is 2 both times.
    for (size_t i = 1; i < heard.size(); ++i) {
        if (heard[i] == "AppendLog Normal End of Job") {
            EXPECT_EQ(heard[i - 1], "RoundFinished 2");
        }
    }
}

}  // namespace
}  // namespace groupsim
