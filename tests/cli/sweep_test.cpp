/*
 * Checks the sweep command at two levels. In-process tests parse options, expand them into a plan
 * of numbered runs, derive seeds and write single result rows. Command-line tests run the program
 * in a temporary directory and compare the files it leaves there. The central rule is that a row
 * depends on its selections and seed alone, so a sweep has to agree with separate single runs and
 * with itself under other job counts or shards. Refused and interrupted sweeps must leave no
 * output file behind.
 */
#include "sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "selection_options.h"
#include "sweep_options.h"

namespace groupsim::cli {
namespace {

using groupsim::testing::CliRun;
using groupsim::testing::Lines;
using groupsim::testing::ReadFile;
using groupsim::testing::TempDir;

std::vector<std::string> Fields(const std::string& row) {
    std::vector<std::string> fields;
    std::istringstream in(row);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    // std::getline yields no empty field after a final comma, so "a,b," would give two fields
    // instead of three. Adding it keeps positions counted from the end correct.
    if (!row.empty() && row.back() == ',') fields.push_back("");
    return fields;
}

// Data rows only: no comment, no header.
std::vector<std::string> DataRows(const std::string& text) {
    auto lines = Lines(text);
    // The text must have at least two lines, since erasing beyond the end is undefined.
    lines.erase(lines.begin(), lines.begin() + 2);
    return lines;
}

// Eight runs, some of them with both phases.
std::vector<std::string> SmallSweep(std::vector<std::string> more) {
    // Two conditions, two thresholds and two play modes give 2 * 2 * 2 = 8 runs. "move change" is
    // one list item containing a space.
    std::vector<std::string> args = {"sweep",   "--condition", "4:polarized,5:skewed", "--threshold",
                                     "0.1,2.0", "--play-mode", "change,move change",   "--seed",
                                     "5"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(SweepOptions, ListsAllAndDefaults) {
    const SweepOptions options = ParseSweepOptions(
        {"--condition", "all", "--impact", "d,R U", "--replications", "3", "--shard", "1/4"});
    EXPECT_EQ(options.Items[0], (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(options.Items[1], (std::vector<int>{2}));  // play mode: the panel's default
    EXPECT_EQ(options.Items[4], (std::vector<int>{1, 4}));
    EXPECT_EQ(options.Replications, 3);
    EXPECT_EQ(options.ShardIndex, 1u);
    EXPECT_EQ(options.ShardCount, 4u);
    const SweepPlan plan(options, 0);
    // Seven conditions, two impacts and three replications make 42 runs, numbered 0 to 41.
    EXPECT_EQ(plan.Size(), 7u * 2 * 3);
    const SweepRun last = plan.Run(plan.Size() - 1);
    EXPECT_EQ(last.Params.Condition, 6);
    EXPECT_EQ(last.Params.ImpactDist, 4);
    EXPECT_EQ(last.Replication, 2);
    // Runs 0 to 2 are the replications of the first impact, so run 3 is the first to use the
    // second.
    EXPECT_EQ(plan.Run(3).Params.ImpactDist, 4);  // replications vary fastest, then the last selection
}

TEST(SweepOptions, BadListsAndShardsAreUsageErrors) {
    // Each entry breaks one rule, such as an empty item after a trailing comma, "all" beside
    // another item, or a duplicate. Shard indexes start at 0, so "3/3" is out of range while "2/3"
    // would be the last valid one.
    const std::vector<std::vector<std::string>> cases = {
        {"--condition", "4:polarized,"},
        {"--condition", "all,4:polarized"},
        {"--impact", "d,d"},
        {"--threshold", ""},
        {"--replications", "0"},
        {"--jobs", "0"},
        {"--shard", "3/3"},
        {"--shard", "1"},
        {"--shard", "-1/3"},
        {"--shard", "1/0"},
        {"--shard", "a/b"},
        {"--out", ""},
    };
    for (const auto& args : cases)
        EXPECT_THROW(ParseSweepOptions(args), UsageError) << args[0] << " " << args[1];
}

TEST(RunSeed, DiffersForEveryRunAndBaseSeed) {
    std::set<uint32_t> seeds;
    for (uint64_t k = 0; k < 10000; ++k) seeds.insert(RunSeed(1, k));
    for (uint32_t base = 2; base < 1000; ++base) seeds.insert(RunSeed(base, 0));
    // The set drops duplicates, so a single collision makes it smaller. Base seed 1 contributes
    // 10000 runs, and bases 2 to 999 contribute 998 seeds for run 0.
    EXPECT_EQ(seeds.size(), 10000u + 998u);
}

TEST(SweepRows, StopColumnNamesTheRulesThatHeld) {
    const SweepOptions options = ParseSweepOptions({});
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
        const CountsTable counts = RunOnce(c.Params, c.Seed);
        std::ostringstream row;
        WriteRunRow(row, {0, c.Params, 0, c.Seed}, counts, 3);
        // The row ends in a newline, which is cut off so that it doesn't become part of the last
        // field.
        const auto fields = Fields(row.str().substr(0, row.str().size() - 1));
        // Fields 9 and 10 hold the last round and stop rule of the move phase, and 11 and 12 those
        // of the change phase. A phase that did not run leaves both empty, hence the expected ",".
        EXPECT_EQ(fields[9] + "," + fields[10], c.MoveStop);
        if (c.ChangeStop == "consensus") {
            // The round of consensus is taken from the counts table rather than fixed here.
            EXPECT_EQ(fields[11], std::to_string(counts.Rows().back().Round));
            EXPECT_EQ(fields[12], "consensus");
            // WriteRunRow was given three groups, so the last three fields are the group sizes.
            // Consensus means that one of them holds all 2500 agents, whichever group it is.
            EXPECT_NE(std::find(fields.end() - 3, fields.end(), "2500"), fields.end());
        } else {
            EXPECT_EQ(fields[11] + "," + fields[12], c.ChangeStop);
        }
    }
}

TEST(SweepRows, RoundLimitAndSeveralRules) {
    World world;
    WorldParams params;
    RandomGenerator random(1);
    NullDisplay display;
    CountsTable counts;
    RunDriver driver(world, params, random, display, &counts);
    driver.SetUpRun();
    driver.StartChangePhase();
    // Agents are numbered from 1. Putting everyone in group 3 sets up consensus without simulating
    // any rounds.
    for (int a = 1; a <= AgentCount; ++a) world.Agents[a].Group = 3;
    // StartRound moves on to the last allowed round, so the round limit and consensus hold
    // together. The groups are counted before the stop check, which has to see the new sizes.
    driver.State().Round = MaxRounds - 1;
    driver.StartRound();
    driver.State().ChangeCount = 3;
    driver.CountGroups();
    driver.CheckStop();
    counts.RoundFinished(driver.State(), world);
    std::ostringstream row;
    WriteRunRow(row, {0, params, 0, 1}, counts, 4);
    // The empty pair before 500 is the absent move phase. Rules that hold together are joined with
    // "+", and four groups give four sizes, with 2500 in third place.
    EXPECT_EQ(row.str(), "0,3:dist=1.5,change,0.5,4,d,9,0,1,,,500,round-limit+consensus,0,0,2500,0\n");
}

TEST(Sweep, RowsEqualSingleRunsWithTheSameSeeds) {
    TempDir dir;
    ASSERT_EQ(
        CliRun(SmallSweep({"--out", (dir / "runs.csv").string(), "--rounds", (dir / "rounds.csv").string()}),
               dir)
            .Status,
        0);
    const auto runs = DataRows(ReadFile(dir / "runs.csv"));
    const auto rounds = DataRows(ReadFile(dir / "rounds.csv"));
    ASSERT_EQ(runs.size(), 8u);
    for (const std::string& run : runs) {
        const auto fields = Fields(run);
        const std::string number = fields[0];
        std::vector<std::string> single;
        // The selection columns follow the run number in the order of SelectionOptions(), so each
        // value can be passed back under its own option name. Reordering either side would break
        // this rebuilt command line.
        for (size_t s = 0; s < SelectionOptions().size(); ++s) {
            single.push_back(std::string(SelectionOptions()[s].Name));
            single.push_back(fields[1 + s]);
        }
        single.insert(single.end(), {"--seed", fields[8], "--counts", (dir / "single.csv").string()});
        const auto result = CliRun(single, dir);
        ASSERT_EQ(result.Status, 0) << result.Err;

        std::vector<std::string> sweepRounds;
        // The comma in the prefix keeps run 1 from also matching a run 10. Removing the prefix
        // leaves the columns that a single run writes.
        for (const std::string& row : rounds)
            if (row.starts_with(number + ",")) sweepRounds.push_back(row.substr(number.size() + 1));
        const auto singleRounds = DataRows(ReadFile(dir / "single.csv"));
        EXPECT_EQ(sweepRounds, singleRounds) << "run " << number;

        // The final counts are those of the last round; the logs' round lines match the change counts.
        const auto last = Fields(singleRounds.back());
        EXPECT_EQ(std::vector<std::string>(fields.end() - 3, fields.end()),
                  std::vector<std::string>(last.end() - 3, last.end()));
        size_t logged = 0;
        for (const auto& line : Lines(result.Out)) logged += line.starts_with("#");
        // Each phase has one more row in the counts table than it has log lines. An empty field 9
        // means there was no move phase, so one row is added, otherwise two.
        EXPECT_EQ(logged + (fields[9].empty() ? 1 : 2), singleRounds.size());
    }
}

TEST(Sweep, JobsAndShardsDoNotChangeTheRows) {
    TempDir dir;
    const auto runRows = [&](std::vector<std::string> more) {
        more.insert(more.end(),
                    {"--out", (dir / "runs.csv").string(), "--rounds", (dir / "rounds.csv").string()});
        // A fatal ASSERT can't be used in a lambda that returns a value, so a failed run is
        // reported and the comparison still follows.
        EXPECT_EQ(CliRun(SmallSweep(more), dir).Status, 0);
        // Each call reuses the same two file names, so the rows are read into memory before the
        // next call.
        return std::make_pair(DataRows(ReadFile(dir / "runs.csv")), DataRows(ReadFile(dir / "rounds.csv")));
    };
    const auto whole = runRows({"--jobs", "1"});
    EXPECT_EQ(runRows({"--jobs", "2"}), whole);

    std::pair<std::vector<std::string>, std::vector<std::string>> merged;
    for (const char* shard : {"0/3", "1/3", "2/3"}) {
        const auto part = runRows({"--shard", shard});
        // Shards keep the run numbers of the whole sweep, which is what allows their rows to be
        // merged.
        merged.first.insert(merged.first.end(), part.first.begin(), part.first.end());
        merged.second.insert(merged.second.end(), part.second.begin(), part.second.end());
    }
    // Sorting by run number, stably, as `sort -t, -k1,1n -s` would.
    for (auto* rows : {&merged.first, &merged.second})
        std::stable_sort(rows->begin(), rows->end(), [](const std::string& a, const std::string& b) {
            // std::stoi stops at the first comma, so only the run number is compared. The rows of
            // one run compare equal, and the stable sort keeps their rounds in order.
            return std::stoi(a) < std::stoi(b);
        });
    EXPECT_EQ(merged, whole);
}

TEST(Sweep, BadCommandLinesLeaveNoFile) {
    TempDir dir;
    const std::string out = (dir / "runs.csv").string();
    // In the last case the runs path is usable and only the rounds path fails, so nothing may
    // remain of the first file either.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"sweep", "--out", out, "--condition", "all,"},
             {"sweep", "--out", out, "--shard", "2/2"},
             {"sweep", "--out", out, "--rounds", (dir / "no" / "such.csv").string()},
         }) {
        const auto result = CliRun(args, dir);
        EXPECT_EQ(result.Status, 2);
        EXPECT_EQ(Lines(result.Err).size(), 1u) << result.Err;
        EXPECT_TRUE(dir.Files().empty());
    }
}

TEST(Sweep, InterruptedSweepLeavesNoFile) {
    TempDir dir;
    const std::string out = (dir / "runs.csv").string();
    // A long sweep, interrupted as soon as its output file is open.
    const std::string script =
        groupsim::testing::CliCommand() +
        " sweep --condition all --impact all --distance-par all --replications 50 --out " +
        groupsim::testing::ShellQuoted(out) +
        " 2>/dev/null & pid=$!; "
        "for i in $(seq 500); do ls " +
        groupsim::testing::ShellQuoted(out) +
        ".* >/dev/null 2>&1 && break; sleep 0.01; done; "
        "kill -TERM $pid; wait $pid; echo $? > " +
        groupsim::testing::ShellQuoted(dir / ".stdout");
    ASSERT_EQ(std::system(("sh -c " + groupsim::testing::ShellQuoted(script)).c_str()), 0);
    // A shell reports death by a signal as 128 plus its number, and SIGTERM is 15.
    EXPECT_EQ(ReadFile(dir / ".stdout"), "143\n");  // ended by SIGTERM
    EXPECT_TRUE(dir.Files().empty());
}

}  // namespace
}  // namespace groupsim::cli
