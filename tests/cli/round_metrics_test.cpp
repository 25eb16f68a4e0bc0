// The spatial measures of every round of a sweep's runs: sweep --round-metrics.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace groupsim::testing {
namespace {

// Binary mode keeps each line end as it is given, so cut and edited copies stay comparable byte
// for byte. The temporary stream closes at the end of the statement, so the text is in the file
// before a command that reads it starts.
void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// The first `count` lines of `file`, each with its line end.
std::string FirstLines(const fs::path& file, size_t count) {
    // A count of 0 gives an empty text, and a count beyond the file's lines gives all of them. The
    // test comes before the decrement, so the loop ends before the count could wrap around and be
    // used again.
    std::string text;
    for (const std::string& line : Lines(ReadFile(file))) {
        if (count-- == 0) break;
        text += line + '\n';
    }
    return text;
}

// The index of the first field equal to `name`. A name the header lacks gives the number of
// fields, one past the last valid index, so callers ask only for columns that are there.
size_t ColumnOf(const std::string& header, const std::string& name) {
    const std::vector<std::string> fields = Fields(header);
    return size_t(std::find(fields.begin(), fields.end(), name) - fields.begin());
}

// Two conditions, two thresholds and two replications make 8 runs. The first condition has four
// groups and the second three, so one file holds rows of both widths. The three jobs let runs
// finish out of order, while the rows must still come in run order.
const std::vector<std::string> Sweep = {"sweep",
                                        "--condition",
                                        "3:dist=1.5,4:polarized",
                                        "--play-mode",
                                        "move change",
                                        "--threshold",
                                        "0.5,1.0",
                                        "--world",
                                        "35x35",
                                        "--vacancy",
                                        "0.1",
                                        "--seed",
                                        "6",
                                        "--quiet",
                                        "--jobs",
                                        "3",
                                        "--replications",
                                        "2"};

// Appends to a copy, so the shared list stays the same for the next call.
std::vector<std::string> With(std::vector<std::string> more) {
    std::vector<std::string> args = Sweep;
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Every run's rows are that run's --metrics made alone, its fields of a
// fourth group left empty where it has three, in run order.
TEST(RoundMetrics, EachRunsRowsAreItsMetricsMadeAlone) {
    TempDir dir;
    const CliResult result =
        CliRun(With({"--out", "r.csv", "--round-metrics", "m.csv"}), dir, "", dir.Path());
    ASSERT_EQ(result.Status, 0) << result.Err;
    const std::vector<std::string> runs = Lines(ReadFile(dir / "r.csv"));
    const std::vector<std::string> metrics = Lines(ReadFile(dir / "m.csv"));
    // A comment line and a header come before the 8 rows. This is asserted because the loop below
    // indexes up to runs[9].
    ASSERT_EQ(runs.size(), 2u + 8u);
    EXPECT_EQ(metrics[0], runs[0]);
    // Five leading columns and three for each group. Four groups, the most that a condition here
    // has, give 5 + 4 * 3 = 17 columns.
    std::string expectedHeader = "run,phase,round,like_share,interface";
    for (int g = 1; g <= 4; ++g) {
        const std::string n = std::to_string(g);
        expectedHeader += ",like_share_" + n + ",clusters_" + n + ",largest_" + n;
    }
    EXPECT_EQ(metrics[1], expectedHeader);

    const size_t condition = ColumnOf(runs[1], "condition"), threshold = ColumnOf(runs[1], "threshold"),
                 seed = ColumnOf(runs[1], "seed");
    std::string expected;
    for (size_t run = 0; run < 8; ++run) {
        const std::vector<std::string> row = Fields(runs[2 + run]);
        // Only the condition, threshold and seed differ between runs, so they come from the run's
        // row. The row's seed is what makes a replication repeatable alone.
        ASSERT_EQ(CliRun({"--condition", row[condition], "--play-mode", "move change", "--threshold",
                          row[threshold], "--world", "35x35", "--vacancy", "0.1", "--seed", row[seed],
                          "--metrics", "single.csv"},
                         dir, "", dir.Path())
                      .Status,
                  0);
        const std::vector<std::string> single = Lines(ReadFile(dir / "single.csv"));
        // Starts at 2 to pass over the single run's own comment and header. A three-group row has
        // 4 + 3 * 3 = 13 fields; the run number makes 14 and ",,," adds three empty ones, to fill
        // the 17 columns.
        for (size_t line = 2; line < single.size(); ++line)
            expected += std::to_string(run) + ',' + single[line] +
                        (row[condition] == "4:polarized" ? ",,," : "") + '\n';
    }
    // Compares whole texts, so row order, padding and the last line end count too.
    EXPECT_TRUE(ReadFile(dir / "m.csv") == metrics[0] + '\n' + metrics[1] + '\n' + expected);
}

// The files' machinery holds for them as for --rounds: shards merge to the
// whole, and an interrupted sweep cut anywhere in a run's rows resumes to it.
TEST(RoundMetrics, ShardsMergeAndCutFilesResumeToTheWhole) {
    TempDir dir;
    ASSERT_EQ(
        CliRun(With({"--out", "whole.csv", "--round-metrics", "whole.metrics"}), dir, "", dir.Path()).Status,
        0);
    for (const char* shard : {"0", "1", "2"})
        ASSERT_EQ(CliRun(With({"--shard", std::string(shard) + "/3", "--out", std::string(shard) + ".csv",
                               "--round-metrics", std::string(shard) + ".metrics"}),
                         dir, "", dir.Path())
                      .Status,
                  0);
    // Only the metrics files are merged here, without the shards' run files. The result must equal
    // the unsharded file in its first two lines as well as in its rows.
    const CliResult merged = CliRun(
        {"merge", "0.metrics", "1.metrics", "2.metrics", "--out", "merged.metrics"}, dir, "", dir.Path());
    ASSERT_EQ(merged.Status, 0) << merged.Err;
    EXPECT_TRUE(ReadFile(dir / "merged.metrics") == ReadFile(dir / "whole.metrics"));

    const std::vector<std::string> metrics = Lines(ReadFile(dir / "whole.metrics"));
    // An index counted from 0 is also the number of lines before it, so FirstLines with this value
    // ends at run 2's last row. The search relies on run 3 having rows.
    size_t firstOfRun3 = 0;
    while (!metrics[firstOfRun3].starts_with("3,")) ++firstOfRun3;
    // Cut in the middle of run 3's rows, at its end, and in its first row.
    const std::pair<size_t, std::string> cuts[] = {
        {firstOfRun3 + 4, ""}, {firstOfRun3, ""}, {firstOfRun3 + 1, metrics[firstOfRun3 + 1].substr(0, 7)}};
    // `lines` counts the whole lines kept. firstOfRun3 + 4 keeps four rows of run 3, firstOfRun3
    // keeps none, and the last case keeps one whole row and the start of the second without a line
    // end.
    for (const auto& [lines, unfinishedLine] : cuts) {
        // The run file holds runs 0 to 4 and so is ahead of the metrics, which break off at or in
        // run 3. Resuming has to bring both to the same whole.
        Write(dir / "r.csv.partial", FirstLines(dir / "whole.csv", 2 + 5));
        Write(dir / "r.metrics.partial", FirstLines(dir / "whole.metrics", lines) + unfinishedLine);
        // The metrics file is named by its final name, though its rows so far are in the .partial
        // file. From the second pass on, r.csv and r.metrics of the pass before are still there
        // and must not stop the resume.
        const CliResult resumed =
            CliRun({"sweep", "--resume", "r.csv.partial", "--round-metrics", "r.metrics", "--quiet"}, dir, "",
                   dir.Path());
        ASSERT_EQ(resumed.Status, 0) << resumed.Err;
        EXPECT_TRUE(ReadFile(dir / "r.csv") == ReadFile(dir / "whole.csv"));
        EXPECT_TRUE(ReadFile(dir / "r.metrics") == ReadFile(dir / "whole.metrics")) << lines;
        EXPECT_FALSE(fs::exists(dir / "r.metrics.partial"));
    }
}

TEST(RoundMetrics, RowsThatTheSweepCannotHaveWrittenAreRefused) {
    TempDir dir;
    ASSERT_EQ(
        CliRun(With({"--runs", "0-3", "--out", "a.csv", "--round-metrics", "a.metrics"}), dir, "", dir.Path())
            .Status,
        0);
    // The condition varies slowest, so runs 4-7 are those with three groups. Their rows end in the
    // empty fields that the last merge case below fills.
    ASSERT_EQ(
        CliRun(With({"--runs", "4-7", "--out", "b.csv", "--round-metrics", "b.metrics"}), dir, "", dir.Path())
            .Status,
        0);
    const std::vector<std::string> lines = Lines(ReadFile(dir / "b.metrics"));
    // A copy `name` of `source` with `from` replaced by `to` in line `line` (from 0).
    const auto edited = [&](const std::string& source, const std::string& name, size_t line,
                            const std::string& from, const std::string& to) {
        // Replaces the first match only. `from` must occur in the line, since replace throws for a
        // position of npos. Returning `name` lets a call stand in a command's argument list, with
        // the file written while the cases are built.
        std::vector<std::string> copy = Lines(ReadFile(dir / source));
        copy[line].replace(copy[line].find(from), from.size(), to);
        std::string text;
        for (const std::string& each : copy) text += each + '\n';
        Write(dir / name, text);
        return name;
    };
    size_t lastOfRun4 = 2;
    while (lines[lastOfRun4 + 1].starts_with("4,")) ++lastOfRun4;
    const std::string round = Fields(lines[3])[2];
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"merge", "a.metrics", "b.csv"}, "merge each kind on its own"},
        {{"merge", "a.metrics",
          edited("b.metrics", "round.metrics", 3, "," + round + ",", ",9" + round + ",")},
         "line 4: malformed row of run 4 (not its next round)"},
        {{"merge", "a.metrics", edited("b.metrics", "share.metrics", 3, ",0.", ",2.")},
         "line 4: malformed row of run 4 (its like share or interface)"},
        {{"merge", "a.metrics", edited("b.metrics", "beyond.metrics", 2, ",,,", ",,1,")},
         "line 3: malformed row of run 4 (its fields beyond its groups)"},
    };
    for (const auto& [args, message] : cases) {
        const CliResult result = CliRun(args, dir, "", dir.Path());
        EXPECT_EQ(result.Status, 2) << message;
        EXPECT_NE(result.Err.find(message), std::string::npos) << result.Err;
    }

    // A run's rows that stop short of the rounds its row names are not its.
    Write(dir / "r.csv.partial", FirstLines(dir / "b.csv", 2 + 2));
    // Leaves out just run 4's last row and keeps run 5's rows after it. The gap is thus inside the
    // file, unlike a cut end, which an interrupted sweep can leave and a resume makes good.
    std::string cut = FirstLines(dir / "b.metrics", lastOfRun4);
    for (size_t line = lastOfRun4 + 1; line < lines.size(); ++line) cut += lines[line] + '\n';
    Write(dir / "r.metrics.partial", cut);
    const CliResult resumed =
        CliRun({"sweep", "--resume", "r.csv.partial", "--round-metrics", "r.metrics"}, dir, "", dir.Path());
    EXPECT_EQ(resumed.Status, 2);
    EXPECT_NE(
        resumed.Err.find("\"r.metrics.partial\" is not the --round-metrics file of \"r.csv.partial\": the "
                         "round metrics of run 4 do not reach the last round of its change phase"),
        std::string::npos)
        << resumed.Err;
}

}  // namespace
}  // namespace groupsim::testing
