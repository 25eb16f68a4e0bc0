// Sweeps of a design given as a table: the runs of its rows, whatever made it.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace groupsim::testing {
namespace {

// The rows of a sweep's file after its comment line.
std::string RowsOf(const fs::path& file) {
    const std::string text = ReadFile(file);
    // The header row stays in the result, as its first line. A text without a line break comes
    // back whole, because npos + 1 wraps to 0.
    return text.substr(text.find('\n') + 1);
}

// Binary mode keeps the "\r\n" of a plan as written, and the temporary stream closes at the end of
// the statement, so the text is in the file before a sweep is started on it.
void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// The point column of a plan's rows, which follows the replication, and the rows without it.
constexpr size_t PointField = 8;

std::string WithoutPoints(const std::string& rows, std::vector<std::string>* points = nullptr) {
    std::string kept;
    for (const std::string& row : Lines(rows)) {
        std::vector<std::string> fields = Fields(row);
        // The header row is collected too, so points[0] is the column's name and run r is at
        // points[r + 1]. Each row must have more than PointField fields.
        if (points) points->push_back(fields[PointField]);
        fields.erase(fields.begin() + PointField);
        // Fields are joined with bare commas and no quotes are added, so the result can be
        // compared with a file's text only where that text needs none.
        for (size_t i = 0; i < fields.size(); ++i) kept += (i ? "," : "") + fields[i];
        kept += '\n';
    }
    return kept;
}

// A plan that writes out a cross product runs what the lists run, in the same order.
TEST(Plans, ACrossProductWrittenOutIsTheListsSweep) {
    TempDir dir;
    // The lists' order: threshold varies slower than impact.
    std::string plan = "impact,threshold,play-mode\n";
    for (const char* threshold : {"0.1", "0.25", "2.0"})
        for (const char* impact : {"d", "\"R U\""})
            plan += std::string(impact) + "," + threshold + ",move change\n";
    Write(dir / "plan.csv", plan);
    const std::vector<std::string> common = {"sweep", "--seed",      "8",          "--replications",
                                             "2",     "--world",     "35x35",      "--vacancy",
                                             "0.1",   "--condition", "4:polarized"};
    // Everything but the design is shared, the seed above all: the same seed and the same order of
    // runs are what make the two files comparable row by row.
    std::vector<std::string> withPlan = common, withLists = common;
    withPlan.insert(withPlan.end(),
                    {"--plan", (dir / "plan.csv").string(), "--out", (dir / "plan.out").string()});
    // The range 0.1:0.25:0.15 stands for 0.1 and 0.25, its end included, which with 2.0 gives the
    // plan's three thresholds.
    withLists.insert(withLists.end(), {"--impact", "d,R U", "--threshold", "0.1:0.25:0.15,2.0", "--play-mode",
                                       "move change", "--out", (dir / "lists.out").string()});
    ASSERT_EQ(CliRun(withPlan, dir).Status, 0) << ReadFile(dir / ".stderr");
    ASSERT_EQ(CliRun(withLists, dir).Status, 0) << ReadFile(dir / ".stderr");
    // One header and 12 runs: 3 thresholds x 2 impacts x 2 replications.
    EXPECT_EQ(Lines(RowsOf(dir / "plan.out")).size(), 13u);
    // The plan's rows say which of its rows they ran; the lists' rows have no point.
    std::vector<std::string> points;
    const std::string planRows = WithoutPoints(RowsOf(dir / "plan.out"), &points);
    EXPECT_EQ(points.front(), "point");
    // The replications of a plan row are neighbours, so runs 0 and 1 are point 0 and runs 10 and
    // 11 are point 5.
    for (size_t run = 0; run < 12; ++run) EXPECT_EQ(points[run + 1], std::to_string(run / 2));
    EXPECT_TRUE(planRows == RowsOf(dir / "lists.out"));
}

// 64 points of a Latin hypercube as a sampling library writes them: long
// decimals, an index column left out, Windows line ends. Each row is the
// single run of its settings and seed, and the plan travels in the files:
// shards merge without it.
TEST(Plans, ASampledDesignOf64RowsRuns) {
    TempDir dir;
    std::string plan = "threshold,vacancy,max_rounds\r\n";
    std::vector<std::pair<std::string, std::string>> points;
    for (int i = 0; i < 64; ++i) {
        char threshold[32], vacancy[32];
        // As 37 and 11 share no factor with 64, each column falls once into each of its 64 equal
        // slices. Row 1 gets threshold (37 + 0.37) / 64 * 3.0 = 1.75171875 and vacancy (11 + 0.61)
        // / 64 * 0.3 = 0.054421875.
        std::snprintf(threshold, sizeof threshold, "%.15f", ((i * 37) % 64 + 0.37) / 64 * 3.0);
        std::snprintf(vacancy, sizeof vacancy, "%.15f", ((i * 11) % 64 + 0.61) / 64 * 0.3);
        // The printed text is kept, not the number, so that the single runs below are given
        // exactly the decimals the plan holds.
        points.emplace_back(threshold, vacancy);
        plan += std::string(threshold) + "," + vacancy + "," + std::to_string(20 + i % 5) + "\r\n";
    }
    Write(dir / "lhs.csv", plan);
    const auto sweep = [&](std::vector<std::string> more, const std::string& out) {
        std::vector<std::string> args = {"sweep", "--plan", "lhs.csv", "--world", "35x35", "--seed", "3"};
        args.insert(args.end(), more.begin(), more.end());
        args.insert(args.end(), {"--out", out});
        const CliResult result = CliRun(args, dir, "", dir.Path());
        ASSERT_EQ(result.Status, 0) << result.Err;
    };
    sweep({}, "whole.csv");
    sweep({"--shard", "0/2"}, "0.csv");
    sweep({"--shard", "1/2"}, "1.csv");
    const std::vector<std::string> rows = Lines(RowsOf(dir / "whole.csv"));
    ASSERT_EQ(rows.size(), 65u);
    // Samples rows 0, 21, 42 and 63, the first and last among them; rows[0] is the header, hence i
    // + 1.
    for (size_t i = 0; i < 64; i += 21) {
        const std::string& row = rows[i + 1];
        // The seed the sweep gave this run stands right after the point column; the single run
        // needs it, not the sweep's own --seed 3.
        const std::string seed = Fields(row)[9];
        const CliResult single = CliRun({"--world", "35x35", "--threshold", points[i].first, "--vacancy",
                                         points[i].second, "--max-rounds", std::to_string(20 + i % 5),
                                         "--seed", seed, "--counts", (dir / "single.csv").string()},
                                        dir);
        ASSERT_EQ(single.Status, 0) << single.Err;
        const std::vector<std::string> counts = Lines(ReadFile(dir / "single.csv"));
        // The last line of the counts file is the state the single run ended in, which is what a
        // sweep's row reports.
        const std::vector<std::string> last = Fields(counts.back());
        const std::vector<std::string> fields = Fields(row);
        EXPECT_EQ(fields[PointField], std::to_string(i));
        // The point column moves the group counts one place right, so they start at field 14 here
        // and at 13 in a sweep without a plan. Comparing whole vectors also requires the counts
        // line to hold exactly four values after its first three.
        EXPECT_EQ(std::vector<std::string>(fields.begin() + 14, fields.begin() + 18),
                  std::vector<std::string>(last.begin() + 3, last.end()))
            << row;
    }
    // With the plan gone, merge can take the design only from the shards' own files.
    fs::remove(dir / "lhs.csv");
    // The shards are given in reverse, yet the output must equal the unsharded file byte for byte,
    // comment line included.
    const CliResult merged = CliRun({"merge", "1.csv", "0.csv"}, dir, "", dir.Path());
    ASSERT_EQ(merged.Status, 0) << merged.Err;
    EXPECT_TRUE(merged.Out == ReadFile(dir / "whole.csv"));
}

TEST(Plans, FaultsNameThePlanTheLineAndTheOption) {
    TempDir dir;
    const struct {
        std::string Plan;
        std::vector<std::string> More;
        std::string Says;
    } cases[] = {
        {"threshold,colour\n0.1,red\n", {}, "\"plan.csv\", line 1: column \"colour\" is not a model option"},
        {",threshold\n0,0.1\n", {}, "(a table written with its index has an unnamed first column)"},
        {"threshold,threshold\n0.1,0.2\n",
         {},
         "line 1: column \"threshold\" sets what an earlier column sets"},
        {"condition,scenario\n5:skewed,x.toml\n", {}, "column \"scenario\" sets what an earlier column sets"},
        {"threshold,impact\n0.1,d\n0.2\n", {}, "line 3: 1 values, not one for each of the 2 columns"},
        {"threshold\n0.1\n-1\n", {}, "line 3: --threshold: \"-1\" is neither one of"},
        {"max_rounds\n20.5\n", {}, "line 2: --max-rounds: \"20.5\" is not a whole number"},
        {"vacancy,world\n0.9999,35x35\n", {}, "line 2: --vacancy: 0.9999 leaves no agent in a 35x35 world"},
        {"threshold\n", {}, "no row after the header"},
        {"impact\n\"R U\n", {}, "a \" is not closed"},
        {"threshold\n0.1\n", {"--threshold", "0.2"}, "--threshold is a column of the plan too"},
        {"threshold\n0.1\n", {"--impact", "d,R U"}, "with --plan, --impact takes one value"},
    };
    for (const auto& c : cases) {
        // Opening the file truncates it, so each case replaces the plan of the one before in the
        // same directory.
        Write(dir / "plan.csv", c.Plan);
        std::vector<std::string> args = {"sweep", "--plan", "plan.csv", "--out", "runs.csv"};
        args.insert(args.end(), c.More.begin(), c.More.end());
        const CliResult result = CliRun(args, dir, "", dir.Path());
        EXPECT_EQ(result.Status, 2) << c.Plan;
        // Says is only a part of the message, so the rest of the wording may change without
        // touching the table.
        EXPECT_NE(result.Err.find(c.Says), std::string::npos) << result.Err << "should say: " << c.Says;
        EXPECT_EQ(Lines(result.Err).size(), 1u) << result.Err;
        // Nothing here removes runs.csv, so a case that wrote it would make the later ones fail as
        // well.
        EXPECT_FALSE(fs::exists(dir / "runs.csv"));
    }
}

}  // namespace
}  // namespace groupsim::testing
