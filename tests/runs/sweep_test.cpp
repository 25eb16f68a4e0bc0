// The sweep runner: its run numbers, seeds and rows, and how it runs them.

#include "runs/sweeps/sweep.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/random_generator.h"
#include "model/run_driver.h"
#include "tests/support/temp_files.h"

namespace groupsim::runs {
namespace {

using groupsim::testing::Fields;

// The panel's model with `option` taking the values of `list`, each `replications` times.
SweepOptions SweepOf(const char* option, const std::string& list, int replications) {
    SweepOptions options = DefaultSweepOptions();
    GiveSweptValues(options, *FindModelOption(option), ParseValueList(*FindModelOption(option), list));
    options.Replications = replications;
    return options;
}

TEST(RunSeed, DiffersForEveryRunAndBaseSeed) {
    std::set<uint32_t> seeds;
    for (uint64_t k = 0; k < 10000; ++k) seeds.insert(RunSeed(1, k));
    for (uint32_t base = 2; base < 1000; ++base) seeds.insert(RunSeed(base, 0));
    EXPECT_EQ(seeds.size(), 10000u + 998u);
}

TEST(SweepRows, StopColumnNamesTheRulesThatHeld) {
    const SweepOptions options = DefaultSweepOptions();
    const SweepPlan plan(options, 1);
    const struct {
        WorldParams Params;
        uint32_t Seed;
        std::string MoveStop, ChangeStop;
    } cases[] = {
        // A full world never moves: the move phase stops after two quiet rounds.
        {{.PlayMode = play_mode::Move}, 1, "2,no-change", ","},
        // With a low threshold the polarized world falls to one group.
        {{.Condition = 4, .PlayMode = play_mode::MoveChange, .ThresholdItem = 0},
         1690061162,
         "2,no-change",
         "consensus"},
    };
    for (const auto& c : cases) {
        const RunResult result = RunOnce(c.Params, c.Seed);
        std::ostringstream row;
        WriteRunRow(row, {0, c.Params, 0, c.Seed}, result, 3);
        const auto fields = Fields(row.str().substr(0, row.str().size() - 1));
        EXPECT_EQ(fields[9] + "," + fields[10], c.MoveStop);
        if (c.ChangeStop == "consensus") {
            EXPECT_EQ(fields[11], std::to_string(result.Counts.Rows().back().Round));
            EXPECT_EQ(fields[12], "consensus");
            EXPECT_NE(std::find(fields.begin() + 13, fields.begin() + 16, "2500"), fields.begin() + 16);
        } else {
            EXPECT_EQ(fields[11] + "," + fields[12], c.ChangeStop);
        }
    }
}

TEST(SweepRows, RoundLimitAndSeveralRules) {
    World world;
    WorldParams params;
    RandomGenerator random(1);
    CountsTable counts;
    RunDriver driver(world, params, random, counts);
    driver.EnterPhase();
    for (int a = 1; a <= AgentCount; ++a) world.Agents[a].Group = 3;
    driver.State().Round = MaxRounds - 1;
    driver.StepRoundInPlaceOfVisits([](RunState& run, World&) { run.ChangeCount = 3; });
    std::ostringstream row;
    WriteRunRow(row, {0, params, 0, 1}, {counts, {}, {}}, 4);
    // Then the settings beyond the panel, and no spatial measures.
    EXPECT_EQ(row.str(),
              "0,3:dist=1.5,change,0.5,4,d,9,0,1,,,500,round-limit+consensus,0,0,2500,0,50x50,0,500," +
                  std::string(10, ',') + "\n");
}

TEST(RunNumbers, AreTheSelectedRunsOfThePlanCountedUpFront) {
    const struct {
        RunSelection Selection;
        uint64_t PlanSize;
        std::vector<uint64_t> Numbers;
    } cases[] = {
        {RunSelection(), 4, {0, 1, 2, 3}},
        {RunSelection::Shard(3, 4), 10, {3, 7}},
        {RunSelection::Shard(1, 3), 10, {1, 4, 7}},
        {RunSelection::Shard(3, 4), 2, {}},
        {RunSelection::Listed("8-12,2,5-6"), 11, {2, 5, 6, 8, 9, 10}},
    };
    for (const auto& c : cases) {
        RunNumbers numbers = SelectedRunNumbers(c.Selection, c.PlanSize);
        std::vector<uint64_t> made;
        while (const auto number = numbers.Next()) made.push_back(*number);
        EXPECT_EQ(made, c.Numbers) << c.Selection.Arguments();
        EXPECT_EQ(numbers.Count, c.Numbers.size()) << c.Selection.Arguments();
    }
}

// However long the sweep, the numbers are taken only a few runs ahead of the
// results handed on, so few results wait in memory: here the runs (a full
// world that never moves) are quick and the consumer is slow to start.
TEST(RunSweep, TakesRunsOnlyAFewAheadOfTheResultsEmitted) {
    const SweepOptions options = SweepOf("--play-mode", "move", 16);
    const SweepPlan plan(options, 1);
    for (const unsigned jobs : {1u, 3u}) {
        RunNumbers numbers = SelectedRunNumbers(options.Runs, plan.Size());
        uint64_t taken = 0, emitted = 0, mostAhead = 0;
        std::mutex mutex;
        numbers.Next = [next = numbers.Next, &taken, &mutex]() mutable {
            std::lock_guard lock(mutex);
            ++taken;
            return next();
        };
        RunSweep(plan, numbers, jobs, [&](const SweepRun& run, const RunResult&) {
            // The first result waits long enough for unbounded workers to run far ahead.
            if (run.Number == 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::lock_guard lock(mutex);
            EXPECT_EQ(run.Number, emitted);
            mostAhead = std::max(mostAhead, taken - emitted);
            ++emitted;
        });
        EXPECT_EQ(emitted, plan.Size());
        EXPECT_LE(mostAhead, 4 * jobs + 1) << jobs << " jobs";
    }
}

TEST(RunSweep, AFailureToEmitStopsTheSweep) {
    const SweepOptions options = SweepOf("--condition", "all", 1000);
    const SweepPlan plan(options, 1);
    int emitted = 0;
    const auto emitThree = [&](const SweepRun&, const RunResult&) {
        if (++emitted == 3) throw std::runtime_error("disk full");
    };
    EXPECT_THROW(RunSweep(plan, SelectedRunNumbers(options.Runs, plan.Size()), 2, emitThree),
                 std::runtime_error);
    EXPECT_EQ(emitted, 3);
}

}  // namespace
}  // namespace groupsim::runs
