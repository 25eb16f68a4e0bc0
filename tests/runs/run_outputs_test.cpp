/*
 * Checks that MakeAgainTo brings a fresh run to the point another run of the same parameters and
 * seed reached, and that the table of outputs agrees with itself and with WriteRunText. The replay
 * tests drive one run by agents and rounds, hand its Point to a second run, then compare where
 * both stand, what they logged and the text they write.
 */
#include "runs/records/run_outputs.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace groupsim::runs {
namespace {

constexpr uint32_t Seed = 20270104;

WorldParams ShortRun() {
    WorldParams params;
    params.PlayMode = play_mode::MoveChange;  // two phases, to stop in the second
    params.MaxRounds = 3;
    return params;
}

// A run and everything it logged.
struct LoggedRun {
    // Declared before Run, since members are built in order and the logger must find a live vector
    // whenever Run calls it.
    std::vector<std::string> Log;
    // The lambda holds this, so a LoggedRun has to stay at the address where it was built.
    SingleRun Run{ShortRun(), Seed, {.Metrics = true, .Log = [this](std::string_view line) {
                                         Log.emplace_back(line);
                                     }}};
};

// Only for outputs that can be written as text; for the others WriteRunText throws
// std::invalid_argument.
std::string Text(RunOutputKind kind, const SingleRun& run) {
    std::ostringstream out;
    WriteRunText(RunOutputOf(kind), run, out, "comment");
    return out.str();
}

// Does not compare Point().Stopped, so a caller to whom it matters checks it itself.
void ExpectTheSameRun(const LoggedRun& again, const LoggedRun& shown) {
    EXPECT_EQ(again.Run.Point().CountsRows, shown.Run.Point().CountsRows);
    EXPECT_EQ(again.Run.Point().Round, shown.Run.Point().Round);
    EXPECT_EQ(again.Run.Point().Position, shown.Run.Point().Position);
    EXPECT_EQ(again.Run.Ended(), shown.Run.Ended());
    EXPECT_EQ(again.Log, shown.Log);
    for (RunOutputKind kind : {RunOutputKind::Counts, RunOutputKind::Metrics, RunOutputKind::WorldCsv})
        EXPECT_EQ(Text(kind, again.Run), Text(kind, shown.Run)) << RunOutputOf(kind).Option;
}

TEST(MakeAgainTo, RepeatsAStoppedRunToTheAgentItStoppedAfter) {
    // The world's population is one round's worth of agents, which lets the cases fall just
    // before, on and after a round's edge.
    const int population = SingleRun(ShortRun(), Seed).CurrentWorld().Population;
    struct Case {
        const char* Name;
        int Agents;      // stepped one at a time
        int Rounds = 0;  // then whole rounds, -1: to the second phase
    };
    const Case cases[] = {
        {"before any agent", 0},
        {"after the first agent", 1},
        {"before a round's last agent", population - 1},
        {"after a round's last agent", population},
        {"in the second round", population + 7},
        {"after rounds made whole", 3, 2},
        {"in the second phase", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        LoggedRun shown;
        for (int i = 0; i < c.Agents; ++i) shown.Run.StepAgent();
        for (int i = 0; i < c.Rounds; ++i) shown.Run.StepRound();
        if (c.Rounds < 0) {
            // One agent is stepped first, so that the phase read next is that of a run under way.
            // ASSERT_TRUE ends the test if StepRound returns false before the phase changes, where
            // the loop would otherwise spin on.
            shown.Run.StepAgent();
            const int firstPhase = shown.Run.Point().Phase;
            while (shown.Run.Point().Phase == firstPhase) ASSERT_TRUE(shown.Run.StepRound());
        }
        // Every case goes one agent further before it stops, the one without steps of its own
        // included.
        shown.Run.StepAgent();
        ASSERT_FALSE(shown.Run.Ended());
        shown.Run.Stop();
        ASSERT_TRUE(shown.Run.Point().Stopped);

        LoggedRun again;
        ASSERT_TRUE(MakeAgainTo(again.Run, shown.Run.Point()));
        EXPECT_TRUE(again.Run.Point().Stopped);
        ExpectTheSameRun(again, shown);
    }
}

TEST(MakeAgainTo, RepeatsADoneRunToItsEndAndARunGoingOnToWhereItStands) {
    LoggedRun done;
    done.Run.Run();
    LoggedRun doneAgain;
    ASSERT_TRUE(MakeAgainTo(doneAgain.Run, done.Run.Point()));
    EXPECT_FALSE(doneAgain.Run.Point().Stopped);
    ExpectTheSameRun(doneAgain, done);

    // One round and five agents leave this run inside its second round, neither stopped nor ended,
    // so both runs can go on from there.
    LoggedRun going;
    going.Run.StepRound();
    for (int i = 0; i < 5; ++i) going.Run.StepAgent();
    LoggedRun goingAgain;
    ASSERT_TRUE(MakeAgainTo(goingAgain.Run, going.Run.Point()));
    ExpectTheSameRun(goingAgain, going);
    // Made again, it goes on as the other does.
    going.Run.Run();
    goingAgain.Run.Run();
    ExpectTheSameRun(goingAgain, going);
}

TEST(MakeAgainTo, StopsMakingWhenToldAndRefusesAPointItPasses) {
    LoggedRun done;
    done.Run.Run();
    SingleRun again(ShortRun(), Seed);
    int asked = 0;
    // The callback says yes ten times and no on the eleventh; a position of 10 shows one agent
    // stepped for each yes.
    EXPECT_FALSE(MakeAgainTo(again, done.Run.Point(), [&asked] { return ++asked <= 10; }));
    EXPECT_EQ(again.Point().Position, 10);
    EXPECT_FALSE(again.Ended());

    // A point that the run made again does not reach: another seed's end, here a later one.
    SingleRun other(ShortRun(), Seed + 1);
    RunPoint beyond = done.Run.Point();
    beyond.Stopped = true;
    beyond.CountsRows += 1;
    EXPECT_THROW(MakeAgainTo(other, beyond), std::logic_error);
}

TEST(RunOutputs, EachOutputHasItsOwnOptionNameAndFile) {
    std::set<std::string_view> options, keywords;
    std::set<std::string> fileNames;
    for (const RunOutput& output : RunOutputs()) {
        SCOPED_TRACE(output.Option);
        // Addresses are compared: both lookups have to return the table's own entry, not an equal
        // copy.
        EXPECT_EQ(&RunOutputOf(output.Kind), &output);
        EXPECT_EQ(FindRunOutput(output.Option), &output);
        // insert gives false in second for a value already in the set, so a repeated option fails
        // here.
        EXPECT_TRUE(options.insert(output.Option).second);
        EXPECT_TRUE(fileNames.insert(DefaultFileName(output)).second);
        if (output.WrittenBy & ByModule) {
            EXPECT_TRUE(keywords.insert(output.Keyword).second);
        }
        EXPECT_NE(output.WrittenBy & ByCommand, 0u);
        if (output.Writing == RunOutputWriting::AsItGoes) {
            EXPECT_NE(output.Needs & NeedsWatching, 0u);
            EXPECT_EQ(output.WrittenBy & ByPage, 0u);
        }
    }
    // An option of the program, but not one that names an output: the lookup gives null rather
    // than throw.
    EXPECT_EQ(FindRunOutput("--scenario"), nullptr);
    EXPECT_EQ(DefaultFileName(RunOutputOf(RunOutputKind::ChartPng)), "chart.png");
}

TEST(RunOutputs, TextIsWrittenOnlyOfOutputsWrittenOnceTheRunIsOver) {
    SingleRun run(ShortRun(), Seed);
    run.Run();
    std::ostringstream out;
    for (const RunOutput& output : RunOutputs()) {
        SCOPED_TRACE(output.Option);
        const bool asText =
            output.Writing == RunOutputWriting::Table || output.Writing == RunOutputWriting::LastWorld;
        if (asText)
            EXPECT_NO_THROW(WriteRunText(output, run, out, "comment"));
        else
            EXPECT_THROW(WriteRunText(output, run, out, "comment"), std::invalid_argument);
    }
    std::ostringstream counts;
    // Text passes the same comment, so the two can be equal to the letter.
    run.Counts().WriteCsv(counts, "comment");
    EXPECT_EQ(Text(RunOutputKind::Counts, run), counts.str());
}

}  // namespace
}  // namespace groupsim::runs
