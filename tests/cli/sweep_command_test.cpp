/*
 * Checks sweeps on two levels: in process, that lists, ranges and shards parse into the planned
 * runs or a UsageError, and through the command line, that the files hold the right rows. A row is
 * measured against a single run made with the row's own options and seed. The same sweep under
 * other jobs, shards or spelled-out defaults must give equal rows. Comparisons leave out the first
 * two lines, where the sweep's options and the column names stand. Columns are read by fixed
 * position, so a change to the row layout must be followed here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/sweep_arguments.h"
#include "runs/options/quoted.h"
#include "runs/options/selection_options.h"
#include "runs/sweeps/sweep.h"
#include "tests/support/process.h"

namespace groupsim::cli {
using namespace runs;
namespace {

using groupsim::testing::CliRun;
using groupsim::testing::Lines;
using groupsim::testing::ReadFile;
using groupsim::testing::TempDir;

using groupsim::testing::Fields;

// Data rows only: no comment, no header.
std::vector<std::string> DataRows(const std::string& text) {
    // The text must have at least two lines, or the erased range would reach past the end.
    auto lines = Lines(text);
    lines.erase(lines.begin(), lines.begin() + 2);
    return lines;
}

// Eight runs, some of them with both phases.
std::vector<std::string> SmallSweep(std::vector<std::string> more) {
    // Two conditions, two thresholds and two play modes, with one replication each. "change" gives
    // runs of one phase, "move change" runs of two. The fixed seed makes repeated calls
    // comparable.
    std::vector<std::string> args = {"sweep",   "--condition", "4:polarized,5:skewed", "--threshold",
                                     "0.1,2.0", "--play-mode", "change,move change",   "--seed",
                                     "5"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(SweepOptions, ListsAllAndDefaults) {
    const SweepOptions options = ParseSweepOptions(
        {"--condition", "all", "--impact", "d,R U", "--replications", "3", "--shard", "1/4"});
    // The slot is an option's place in Swept: 0 is the condition, 1 the play mode, 2 the threshold
    // and 4 the impact.
    const auto texts = [&](int slot) {
        std::vector<std::string> texts;
        for (const OptionValue& value : options.Swept[slot].Values) texts.push_back(value.Text);
        return texts;
    };
    EXPECT_EQ(texts(0).size(), 7u);
    EXPECT_EQ(texts(1), (std::vector<std::string>{"change"}));  // play mode: the panel's default
    EXPECT_EQ(texts(4), (std::vector<std::string>{"d", "R U"}));
    EXPECT_EQ(options.Replications, 3);
    EXPECT_EQ(options.Runs.Arguments(), "--shard 1/4");
    const SweepPlan plan(options, 0);
    // Seven conditions, two impacts and three replications make 42 runs. The plan counts the whole
    // sweep even though --shard 1/4 selects a part, so run numbers do not depend on the shard.
    EXPECT_EQ(plan.Size(), 7u * 2 * 3);
    // Run 41 has the last value of every list: condition index 6, impact "R U" and replication 2,
    // all counted from 0.
    const SweepRun last = plan.Run(plan.Size() - 1);
    EXPECT_EQ(last.Params.Condition, 6);
    EXPECT_EQ(last.Params.ImpactDist, 4);
    EXPECT_EQ(last.Replication, 2);
    // Runs 0 to 2 are the replications of "d", so run 3 is the first with "R U".
    EXPECT_EQ(plan.Run(3).Params.ImpactDist, 4);  // replications vary fastest, then the last selection
}

TEST(SweepOptions, LongListItemsAreReadWhole) {
    // The second item is 100001 characters long and still reads as 2. Its text is the value
    // written anew, without the leading zeros.
    const SweepOptions options = ParseSweepOptions({"--threshold", "0.1," + std::string(100000, '0') + "2"});
    const std::vector<OptionValue>& values = options.Swept[2].Values;
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[1].Text, "2");
}

// A range is its list written out, decimal by decimal, without drift.
TEST(SweepOptions, RangesAreTheirLists) {
    // Finds the slot through the option's name, so one helper serves options on and beyond the
    // panel.
    const auto texts = [](const std::vector<std::string>& args, const char* option) {
        const SweepOptions options = ParseSweepOptions(args);
        std::vector<std::string> texts;
        for (const OptionValue& value : options.Swept[FindModelOption(option)->Slot].Values)
            texts.push_back(value.Text);
        return texts;
    };
    // The end belongs to the range when a step lands on it: 0.1:0.3:0.1 includes 0.3, which
    // summing doubles would miss, as 0.1 + 0.1 + 0.1 comes out slightly above 0.3. Otherwise the
    // range stops before it: 1:2:0.3 ends at 1.9, since 2.2 is too large. A range may also stand
    // beside plain items in one list.
    const struct {
        const char* Option;
        std::string Range;
        std::string List;
    } cases[] = {
        {"--threshold", "0.1:0.3:0.1", "0.1,0.2,0.3"},
        {"--threshold", "0.1:2.0:0.1",
         "0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1.0,1.1,1.2,1.3,1.4,1.5,1.6,1.7,1.8,1.9,2.0"},
        {"--threshold", "0:1:0.25,5.0", "0,0.25,0.5,0.75,1.0,5.0"},
        {"--threshold", "1:2:0.3", "1.0,1.3,1.6,1.9"},
        {"--vacancy", ".05:.2:.05", "0.05,0.1,0.15,0.2"},
        {"--max-rounds", "10:50:20,7", "10,30,50,7"},
        {"--max-rounds", "3:3:1", "3"},
    };
    // Both spellings go through the same parser, so .05 and 0.05 compare equal once written anew.
    for (const auto& c : cases)
        EXPECT_EQ(texts({c.Option, c.Range}, c.Option), texts({c.Option, c.List}, c.Option)) << c.Range;

    // Among these are an end below the start, a step of zero, too few and too many parts, an
    // exponent, a negative start, a range of 1000001 values, and a range that already holds the
    // 0.2 listed after it.
    for (const char* range : {"2:1:1", "0.1:0.2:0", "1:5", "1:2:3:4", "a:1:1", "1e1:2:1", "-1:1:1",
                              "0:1000:0.001", "0.1:0.3:0.1,0.2"}) {
        // Caught by hand because the message matters too: it must begin with the option at fault.
        // An exception of another type would leave the test and fail it.
        try {
            ParseSweepOptions({"--threshold", range});
            ADD_FAILURE() << "accepted " << range;
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()).find("--threshold: "), 0u) << error.what();
        }
    }
    // A world size has no single step to count by, so it takes lists but no ranges.
    EXPECT_THROW(ParseSweepOptions({"--world", "50x50:60x60:10x10"}), UsageError);
}

TEST(SweepOptions, BadListsAndShardsAreUsageErrors) {
    // A trailing comma leaves an empty item, "all" cannot stand beside other items, and a value
    // may appear once. Shards count from 0, so 3/3 is out of range. --shard and --runs exclude
    // each other in either order, and an option after --out is not taken for its file name.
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
        {"--runs", "4-2"},
        {"--shard", "0/2", "--runs", "1"},
        {"--runs", "1", "--shard", "0/2"},
        {"--out", "--jobs=3"},
        {"--runs", "1", "--runs", "2"},
        {"--threshold", "0.1," + std::string(100000, '0') + "x"},
    };
    for (const auto& args : cases)
        EXPECT_THROW(ParseSweepOptions(args), UsageError) << args[0] << " " << args[1];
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
        const std::string& number = fields[0];
        std::vector<std::string> single;
        // The selections fill the columns after the run number in the order of SelectionOptions(),
        // so each name pairs with fields[1 + s]. Reordering either side alone would hand values to
        // the wrong options.
        for (size_t s = 0; s < SelectionOptions().size(); ++s) {
            single.push_back(std::string(SelectionOptions()[s].Name));
            single.push_back(fields[1 + s]);
        }
        single.insert(single.end(), {"--seed", fields[8], "--counts", (dir / "single.csv").string(),
                                     "--metrics", (dir / "metrics.csv").string()});
        const auto result = CliRun(single, dir);
        ASSERT_EQ(result.Status, 0) << result.Err;

        std::vector<std::string> sweepRounds;
        // The comma in the prefix keeps run 1 from matching a run 10. Cutting off number and comma
        // leaves the row as a single run writes it.
        for (const std::string& row : rounds)
            if (row.starts_with(number + ",")) sweepRounds.push_back(row.substr(number.size() + 1));
        const auto singleRounds = DataRows(ReadFile(dir / "single.csv"));
        EXPECT_EQ(sweepRounds, singleRounds) << "run " << number;

        // The final counts are those of the last round, the final measures
        // those of the last --metrics row; the logs' round lines match the change counts.
        const auto last = Fields(singleRounds.back());
        // Both conditions have three groups, so the last three fields of a counts row are the
        // group counts.
        EXPECT_EQ(std::vector<std::string>(fields.begin() + 13, fields.begin() + 16),
                  std::vector<std::string>(last.end() - 3, last.end()));
        // World, vacancy and round limit show their defaults when not given; the last field is
        // empty because no scenario file is used.
        EXPECT_EQ(std::vector<std::string>(fields.begin() + 16, fields.begin() + 20),
                  (std::vector<std::string>{"50x50", "0", "500", ""}));
        const auto measures = Fields(DataRows(ReadFile(dir / "metrics.csv")).back());
        EXPECT_EQ(fields[20], measures[2]);  // like_share
        EXPECT_EQ(fields[21], measures[3]);  // interface
        // A metrics row has four leading fields and then three for each group, the first being the
        // group's like share, which the run row leaves out. For g = 2, clusters are fields[26]
        // against measures[11], and the largest fields[27] against measures[12].
        for (int g = 0; g < 3; ++g) {
            EXPECT_EQ(fields[22 + 2 * g], measures[5 + 3 * g]);  // clusters_g
            EXPECT_EQ(fields[23 + 2 * g], measures[6 + 3 * g]);  // largest_g
        }
        // The counts file has one row more than the log has round lines for each phase. fields[9]
        // is empty for a run of one phase, hence 1 or 2.
        size_t logged = 0;
        for (const auto& line : Lines(result.Out)) logged += line.starts_with("#");
        EXPECT_EQ(logged + (fields[9].empty() ? 1 : 2), singleRounds.size());
    }
}

// Options beyond the panel as lists: the runs are numbered with the new
// options varying after the panel's, each row repeats as a single run, and
// the rows say the settings.
TEST(Sweep, OptionsBeyondThePanelSweepAndRepeatAlone) {
    TempDir dir;
    const std::string polarized = GROUPSIM_SCENARIO_DIR "/4-polarized.toml";
    // Two scenarios, two worlds and two vacancies make 8 runs, with the vacancy varying fastest
    // and the scenario slowest. Run 6 is thus the second scenario, world 36x40 and vacancy 0.
    const auto result =
        CliRun({"sweep", "--scenario", polarized + "," GROUPSIM_SCENARIO_DIR "/5-skewed.toml", "--play-mode",
                "move change", "--threshold", "0.25", "--world", "40x36,36x40", "--vacancy", "0,0.1",
                "--max-rounds", "4", "--seed", "9", "--out", (dir / "runs.csv").string()},
               dir);
    ASSERT_EQ(result.Status, 0) << result.Err;
    const std::string text = ReadFile(dir / "runs.csv");
    // The first line keeps the scenario paths as given, quoted for a shell, while the rows show
    // only the scenario's name.
    EXPECT_NE(Lines(text)[0].find("--scenario '" + polarized + ","), std::string::npos) << Lines(text)[0];
    const auto runs = DataRows(text);
    ASSERT_EQ(runs.size(), 8u);
    for (const std::string& run : runs) {
        const auto fields = Fields(run);
        const int number = std::stoi(fields[0]);
        EXPECT_EQ(fields[1], "");  // no condition: a scenario file
        EXPECT_EQ(fields[3], "0.25");
        EXPECT_EQ(fields[16], number % 4 < 2 ? "40x36" : "36x40");
        EXPECT_EQ(fields[17], number % 2 ? "0.1" : "0");
        EXPECT_EQ(fields[18], "4");
        EXPECT_EQ(fields[19], number < 4 ? "4:polarized" : "5:skewed");
        // The scenario path is chosen by run number, because the row's name for it is not a path
        // that could be passed on.
        const auto single = CliRun(
            {"--scenario", number < 4 ? polarized : GROUPSIM_SCENARIO_DIR "/5-skewed.toml", "--play-mode",
             "move change", "--threshold", "0.25", "--world", fields[16], "--vacancy", fields[17],
             "--max-rounds", "4", "--seed", fields[8], "--counts", (dir / "single.csv").string()},
            dir);
        ASSERT_EQ(single.Status, 0) << single.Err;
        const auto last = Fields(DataRows(ReadFile(dir / "single.csv")).back());
        // Three fields come before the counts, and comparing up to the end also checks that
        // exactly three counts follow.
        EXPECT_EQ(std::vector<std::string>(fields.begin() + 13, fields.begin() + 16),
                  std::vector<std::string>(last.begin() + 3, last.end()))
            << "run " << number;
    }
}

// Options beyond the panel given at their defaults leave the runs, their
// numbers and seeds as they are.
TEST(Sweep, DefaultsBeyondThePanelChangeNoRun) {
    TempDir dir;
    // Each call overwrites the same file but returns its rows by value, so the two calls in one
    // comparison may run in either order.
    const auto rows = [&](std::vector<std::string> more) {
        more.insert(more.end(), {"--out", (dir / "runs.csv").string()});
        EXPECT_EQ(CliRun(SmallSweep(more), dir).Status, 0);
        return DataRows(ReadFile(dir / "runs.csv"));
    };
    EXPECT_EQ(rows({"--world", "50x50", "--vacancy", "0", "--max-rounds", "500"}), rows({}));
}

TEST(Sweep, JobsAndShardsDoNotChangeTheRows) {
    TempDir dir;
    const auto runRows = [&](std::vector<std::string> more) {
        more.insert(more.end(),
                    {"--out", (dir / "runs.csv").string(), "--rounds", (dir / "rounds.csv").string()});
        EXPECT_EQ(CliRun(SmallSweep(more), dir).Status, 0);
        return std::make_pair(DataRows(ReadFile(dir / "runs.csv")), DataRows(ReadFile(dir / "rounds.csv")));
    };
    const auto whole = runRows({"--jobs", "1"});
    // With two jobs, runs may finish in another order than they started, yet the rows must come
    // out in the same order as with one.
    EXPECT_EQ(runRows({"--jobs", "2"}), whole);

    std::pair<std::vector<std::string>, std::vector<std::string>> merged;
    // Each shard overwrites the files, so its rows are collected before the next one starts.
    // Appending shard after shard leaves them out of run order, which the sort repairs. It has to
    // be stable because all round rows of a run share its number and must keep their order.
    for (const char* shard : {"0/3", "1/3", "2/3"}) {
        const auto part = runRows({"--shard", shard});
        merged.first.insert(merged.first.end(), part.first.begin(), part.first.end());
        merged.second.insert(merged.second.end(), part.second.begin(), part.second.end());
    }
    // Sorting by run number, stably, as `sort -t, -k1,1n -s` would.
    for (auto* rows : {&merged.first, &merged.second})
        std::stable_sort(rows->begin(), rows->end(), [](const std::string& a, const std::string& b) {
            // stoi stops at the first comma, so rows compare by run number as a number; as text,
            // 10 would come before 9.
            return std::stoi(a) < std::stoi(b);
        });
    EXPECT_EQ(merged, whole);
}

TEST(Sweep, BadCommandLinesLeaveNoFile) {
    TempDir dir;
    const std::string out = (dir / "runs.csv").string();
    // The file exists and is written before the runs, so the refusal is about the comma in its
    // name, which would split it into two list items.
    const std::string commaFile = (dir / "a,b.toml").string();
    std::ofstream(commaFile) << "shares = [50, 50]\ndistance = [[0, 1], [1, 0]]\n";
    // 100000 thresholds, 100000 round limits and 1000 replications plan 10000000000000 runs, ten
    // times the limit. Selecting run 0 does not help, since the size of the plan is checked
    // whatever --runs picks.
    const struct {
        std::vector<std::string> Args;
        std::string Message;
    } cases[] = {
        {{"sweep", "--out", out, "--condition", "all,"}, "--condition: \"all\" is not one of"},
        {{"sweep", "--out", out, "--shard", "2/2"}, "--shard: \"2/2\" is not K/N"},
        {{"sweep", "--out", out, "--runs", "3,8-9"}, "--runs: 3,8-9 not in this sweep"},
        {{"sweep", "--out", out, "--rounds", (dir / "no" / "such.csv").string()},
         "--rounds: cannot find the directory of \""},
        {{"sweep", "--out", "--jobs=3"}, "--out needs a value"},
        // Every selection at "all" a million times: refused before any memory is taken.
        {{"sweep", "--out", out, "--condition", "all", "--play-mode", "all", "--threshold", "all",
          "--distance-par", "all", "--impact", "all", "--search-dist", "all", "--replications", "1000000"},
         "the sweep plans 15120000000 runs, more than the 1000000000"},
        // Runs enough for years, of which --runs would select one.
        {{"sweep", "--out", out, "--threshold", "0:999.99:0.01", "--max-rounds", "1:100000:1",
          "--replications", "1000", "--runs", "0"},
         "the sweep plans more than the 1000000000000 runs that one sweep may plan"},
        {{"sweep", "--out", out, "--scenario", commaFile},
         "--scenario: " + Quoted(commaFile) + " is one file, but a sweep's list is split at its commas"},
    };
    for (const auto& c : cases) {
        const auto result = CliRun(c.Args, dir);
        EXPECT_EQ(result.Status, 2);
        // The message must open standard error and be its only line, so no usage text or second
        // error may follow.
        EXPECT_EQ(result.Err.find("groupsim-cli: " + c.Message), 0u) << result.Err;
        EXPECT_EQ(Lines(result.Err).size(), 1u) << result.Err;
        // The scenario file is the only one allowed in the directory: a refusal must come before
        // an output or partial file is created.
        EXPECT_EQ(dir.Files(), std::vector<std::filesystem::path>{commaFile});
    }
}

// The meter goes where a person looks: standard error on a terminal (a
// pseudo-terminal here, made by script(1)), unless the rows go to that terminal.
TEST(Sweep, TheMeterShowsOnATerminalUnlessTheRowsGoThere) {
    if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1) to make a terminal";
    TempDir dir;
    // Without --out, as with "-", the rows go to standard output, which is the terminal here, and
    // a meter would mix with them. One of the two files going there is enough to turn it off.
    const struct {
        std::vector<std::string> Args;
        bool Meter;
    } cases[] = {
        {{"--out", "runs.csv"}, true},
        {{"--out", "runs.csv", "--rounds", "rounds.csv"}, true},
        {{"--out", "runs.csv", "--quiet"}, false},
        {{"--out", "-"}, false},
        {{}, false},
        {{"--out", "runs.csv", "--rounds", "-"}, false},
    };
    for (const auto& c : cases) {
        using testing::ShellQuoted;
        // Quoted twice: each argument for the shell that script starts, then the whole line as the
        // one argument of -c.
        std::string sweep = "cd " + ShellQuoted(dir.Path()) + " && " + testing::CliCommand() +
                            " sweep --seed 3 --condition all";
        for (const std::string& arg : c.Args) sweep += " " + ShellQuoted(arg);
        // -e makes script return the sweep's exit status, without which the assertion below would
        // not see a failed sweep. The typescript goes to /dev/null, and what the terminal shows is
        // caught from standard output.
        const std::string command =
            "script -qec " + ShellQuoted(sweep) + " /dev/null >" + ShellQuoted(dir / "terminal") + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string shown = ReadFile(dir / "terminal");
        // The seven conditions make 7 runs, so this is the meter's text once all are done.
        // Comparing with c.Meter checks both its presence and its absence.
        EXPECT_EQ(shown.find("7 of 7 runs, ") != std::string::npos, c.Meter) << sweep << "\n" << shown;
        EXPECT_EQ(shown.find(" left") != std::string::npos, c.Meter) << shown;
    }
}

}  // namespace
}  // namespace groupsim::cli
