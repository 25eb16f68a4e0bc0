// groupsim-cli analyze as a process: the design read from a sweep's file,
// known functions put in its output column, missing runs and refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "runs/analysis/sweep_analysis.h"
#include "runs/options/quoted.h"
#include "runs/sweeps/experiment_design.h"
#include "tests/support/process.h"

namespace groupsim::cli {
using namespace runs;
namespace {

using groupsim::testing::CliResult;
using groupsim::testing::CliRun;
using groupsim::testing::Fields;
using groupsim::testing::Lines;
using groupsim::testing::ReadFile;
using groupsim::testing::TempDir;

// analyze's CSV by output, input and index: value, low, high.
std::map<std::string, std::vector<double>> Indices(const std::string& csv) {
    // Keys join output, input and index with single spaces, leaving the method out. A row that
    // belongs to no input has an empty second cell, so its key holds two spaces in a row, as in
    // "like_share  within_point_share". Two rows with the same key would collapse into one entry,
    // so the size checks in the tests count distinct keys.
    std::map<std::string, std::vector<double>> indices;
    const std::vector<std::string> lines = Lines(csv);
    EXPECT_EQ(lines.at(0), "output,input,method,index,value,low,high");
    for (size_t k = 1; k < lines.size(); ++k) {
        const std::vector<std::string> cells = Fields(lines[k]);
        std::vector<double> numbers;
        // Cells 4 to 6 are value, low and high. An empty cell becomes NaN because std::stod throws
        // on an empty string; callers test for a missing bound with std::isnan.
        for (size_t c = 4; c < 7; ++c)
            numbers.push_back(cells[c].empty() ? std::nan("") : std::stod(cells[c]));
        indices[cells[0] + ' ' + cells[1] + ' ' + cells[3]] = numbers;
    }
    return indices;
}

// The runs file of the design sweep `sweep` (its options after "sweep"), but
// with `f` of each point's unit coordinates and replication in like_share:
// the comment line and the header are the sweep's own, from its first run.
void WriteDesignFile(const TempDir& dir, const std::string& path, const std::vector<std::string>& sweep,
                     const std::vector<std::vector<double>>& points, int replications,
                     const std::function<double(const std::vector<double>&, int)>& f) {
    // Only run 0 is simulated, which is enough to obtain a genuine comment line and header for
    // these options without paying for the whole design.
    std::vector<std::string> args = {"sweep",   "--runs", "0",
                                     "--quiet", "--out",  (dir / "first.csv").string()};
    args.insert(args.end(), sweep.begin(), sweep.end());
    // ASSERT_EQ returns from this helper alone, which is why the helper returns void. The calling
    // test goes on after such a failure, though it is already marked as failed.
    ASSERT_EQ(CliRun(args, dir).Status, 0);
    const std::vector<std::string> lines = Lines(ReadFile(dir / "first.csv"));
    std::string comment = lines[0];
    // The nine characters are the length of " --runs 0". With them gone, the comment line
    // describes the whole sweep instead of a selection of one run, matching the rows written
    // below.
    comment.erase(comment.find(" --runs 0"), 9);
    const std::vector<std::string> header = Fields(lines[1]);
    std::ofstream out(path);
    out << comment << '\n' << lines[1] << '\n';
    for (size_t p = 0; p < points.size(); ++p)
        for (int r = 0; r < replications; ++r) {
            // A column without a rule here gets an empty cell, but its comma is still written so
            // that cells stay aligned with the header. The swept settings are among those left
            // empty, so the analysis can learn the inputs only from the comment line.
            for (size_t c = 0; c < header.size(); ++c) {
                const std::string& name = header[c];
                out << (c ? "," : "");
                // Runs count through the replications of one point before moving to the next: with
                // 2 replications, point 3 and replication 1 make run 3 * 2 + 1 = 7.
                if (name == "run") out << p * size_t(replications) + size_t(r);
                if (name == "replication") out << r;
                if (name == "point") out << p;
                // A stream's default six significant digits would be too coarse for the 1e-9
                // tolerances of the Morris test.
                if (name == "like_share") out << ShortestDecimal(f(points[p], r));
            }
            out << '\n';
        }
}

TEST(AnalyzeCommand, FindsTheIshigamiIndicesInASaltelliSweepsOutputColumn) {
    TempDir dir;
    const std::vector<std::string> sweep = {"--threshold",  "0..2",   "--vacancy", "0..0.3",
                                            "--max-rounds", "1..100", "--design",  "saltelli:4096",
                                            "--seed",       "1"};
    // The settings text is the one passed to --design, and 3 is the number of ranges above. Both
    // must change together with `sweep`, or the function values would belong to points other than
    // those of the file's design.
    const std::vector<std::vector<double>> points = UnitDesignPoints(ParseDesignSettings("saltelli:4096"), 3);
    WriteDesignFile(
        dir, (dir / "runs.csv").string(), sweep, points, 1, [](const std::vector<double>& u, int) {
            // Stretches a unit coordinate to -pi..pi, the domain of the Ishigami function: 0 gives
            // -pi, 0.5 gives 0 and 1 gives pi. The ranges given to the sweep play no part in the
            // output values.
            const auto x = [&u](size_t i) { return -std::numbers::pi + 2 * std::numbers::pi * u[i]; };
            return std::sin(x(0)) + 7 * std::pow(std::sin(x(1)), 2) +
                   0.1 * std::pow(x(2), 4) * std::sin(x(0));
        });
    const CliResult result =
        CliRun({"analyze", (dir / "runs.csv").string(), "--output", "like_share", "--seed", "2"}, dir);
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    const std::map<std::string, std::vector<double>> indices = Indices(result.Out);
    // One output, three inputs, and S1 and ST for each input.
    EXPECT_EQ(indices.size(), 6u);
    const struct {
        const char* Key;
        // Exact values for the coefficients 7 and 0.1. The third input acts only through its
        // interaction with the first, so its S1 is 0 while its ST is 0.2437; the same share lifts
        // the first input from 0.3139 to 0.5576. The second input interacts with neither, so its
        // two indices agree.
        double Truth;
    } cases[] = {{"like_share threshold S1", 0.3139}, {"like_share vacancy S1", 0.4424},
                 {"like_share max_rounds S1", 0},     {"like_share threshold ST", 0.5576},
                 {"like_share vacancy ST", 0.4424},   {"like_share max_rounds ST", 0.2437}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        // The estimate must be close and its interval must also enclose the exact value. The
        // interval depends on the resampling, so the fixed --seed keeps this check repeatable.
        const std::vector<double>& index = indices.at(c.Key);
        EXPECT_NEAR(index[0], c.Truth, 0.03);
        EXPECT_LE(index[1], c.Truth);
        EXPECT_GE(index[2], c.Truth);
    }
}

TEST(AnalyzeCommand, ScreensAMorrisSweepOnTheTrajectoriesItsCommentLineMakes) {
    TempDir dir;
    // A round limit of 1..4 maps several unit values to one setting; the trajectories still tell each step.
    const std::vector<std::string> sweep = {
        "--threshold",   "0..2", "--max-rounds",   "1..4", "--vacancy", "0.1..0.2", "--design", "morris:8",
        "--design-seed", "9",    "--replications", "2",    "--seed",    "1"};
    // The 8 and the 9 repeat morris:8 and --design-seed 9 from the arguments above; if either
    // differs, the outputs are computed at other points than those the comment line describes.
    const std::vector<std::vector<double>> points = UnitDesignPoints({DesignMethod::Morris, 8, 4, 9}, 3);
    // Run order puts the vacancy before the round limit: dimension 1 is the vacancy.
    WriteDesignFile(dir, (dir / "runs.csv").string(), sweep, points, 2,
                    [](const std::vector<double>& u, int r) { return 1.5 * u[0] - 0.25 * u[2] + 0.001 * r; });
    const CliResult result = CliRun({"analyze", (dir / "runs.csv").string(), "--output", "like_share",
                                     "--seed", "2", "--bootstrap", "50"},
                                    dir);
    ASSERT_EQ(result.Status, 0) << result.Err;
    const std::map<std::string, std::vector<double>> indices = Indices(result.Out);
    // The expected values are the coefficients: mu_star averages absolute effects and gives 1.5,
    // whereas mu keeps the sign and gives -0.25. The vacancy does not enter the function, so even
    // the upper bound of its mu_star is 0, and equal effects leave sigma at 0.
    EXPECT_NEAR(indices.at("like_share threshold mu_star")[0], 1.5, 1e-9);
    EXPECT_NEAR(indices.at("like_share max_rounds mu")[0], -0.25, 1e-9);
    EXPECT_NEAR(indices.at("like_share vacancy mu_star")[2], 0, 1e-9);
    EXPECT_NEAR(indices.at("like_share threshold sigma")[0], 0, 1e-9);
    // Positive only because the two replications of a point differ by 0.001.
    EXPECT_GT(indices.at("like_share  within_point_share")[0], 0);
}

TEST(AnalyzeCommand, RefusesMissingRunsUnlessAllowedToLeaveOutTheirBasePoints) {
    TempDir dir;
    const std::string runs = (dir / "runs.csv").string();
    ASSERT_EQ(CliRun({"sweep", "--threshold", "0.05..2", "--vacancy", "0.05..0.2", "--design", "saltelli:8",
                      "--seed", "3", "--quiet", "--out", runs},
                     dir)
                  .Status,
              0);
    std::vector<std::string> lines = Lines(ReadFile(runs));
    // The comment line and the header come first, then 8 base points with 4 runs apiece.
    ASSERT_EQ(lines.size(), 2u + 8 * 4);
    // Runs 1 and 6 (base point 0 and 1) and 13 (base point 3) go missing.
    const std::string cut = (dir / "cut.csv").string();
    {
        // The stream lives in its own block so that it is flushed and closed before the command
        // below reads the file.
        std::ofstream out(cut);
        // Run n stands at index 2 + n, after the comment line and the header. Dividing the run by
        // the 4 runs of a base point gives the base point: 13 / 4 is 3.
        for (size_t k = 0; k < lines.size(); ++k)
            if (k != 2 + 1 && k != 2 + 6 && k != 2 + 13) out << lines[k] << '\n';
    }
    // Passing --seed matters for the exact comparisons of the error output: without it, analyze
    // reports the seed it picked there.
    const CliResult refused = CliRun({"analyze", cut, "--seed", "1"}, dir);
    EXPECT_EQ(refused.Status, 2);
    EXPECT_EQ(refused.Out, "");
    // The missing runs are listed in the form that --runs accepts, so the text can be reused as an
    // argument.
    EXPECT_EQ(
        refused.Err,
        "groupsim-cli: 3 of the sweep's runs are missing; run them with --runs 1,6,13, or leave out their "
        "base points with --allow-missing\n");
    const CliResult allowed =
        CliRun({"analyze", cut, "--seed", "1", "--allow-missing", "--out", (dir / "a.csv").string()}, dir);
    EXPECT_EQ(allowed.Status, 0);
    EXPECT_EQ(allowed.Err, "groupsim-cli analyze: left out 3 base points of missing runs (--runs 1,6,13)\n");
    // Two outputs, S1 and ST of two inputs each.
    EXPECT_EQ(Lines(ReadFile(dir / "a.csv")).size(), 1u + 2 * 4);
}

TEST(AnalyzeCommand, CorrelatesTheNumbersOfAListSweepAndSaysWhatItLeavesOut) {
    TempDir dir;
    const std::string moves = (dir / "moves.csv").string(), impacts = (dir / "impacts.csv").string();
    // Moves alone do not look at the threshold: what differs between its points is the replications' noise.
    ASSERT_EQ(CliRun({"sweep", "--threshold", "0.1,0.5,1.0,2.0,5.0", "--vacancy", "0.1", "--play-mode",
                      "move", "--replications", "4", "--seed", "3", "--quiet", "--out", moves},
                     dir)
                  .Status,
              0);
    // No --seed here, so the single line expected on standard error is the report of the seed.
    const CliResult result = CliRun({"analyze", moves, "--bootstrap", "20"}, dir);
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_TRUE(result.Err.starts_with("seed: ")) << result.Err;
    EXPECT_EQ(Lines(result.Err).size(), 1u);
    const std::map<std::string, std::vector<double>> indices = Indices(result.Out);
    // Two outputs, with spearman, prcc and the within-point share for each. The vacancy has one
    // value and so gives no rows.
    EXPECT_EQ(indices.size(), 6u);
    EXPECT_TRUE(indices.contains("like_share threshold prcc"));
    EXPECT_GT(indices.at("like_share  within_point_share")[0], 0.7);
    EXPECT_GT(indices.at("interface  within_point_share")[0], 0.7);

    ASSERT_EQ(CliRun({"sweep", "--threshold", "0.1,2.0", "--impact", "d,R U", "--seed", "3", "--quiet",
                      "--out", impacts},
                     dir)
                  .Status,
              0);
    // Without bootstrap resamples there are no intervals: low and high are empty cells, which
    // Indices turns into the NaN checked below.
    const CliResult captions = CliRun({"analyze", impacts, "--seed", "1", "--bootstrap", "0"}, dir);
    ASSERT_EQ(captions.Status, 0) << captions.Err;
    EXPECT_EQ(captions.Err, "groupsim-cli analyze: impact is left out: its values are not all numbers\n");
    const std::map<std::string, std::vector<double>> correlations = Indices(captions.Out);
    // Two outputs with two correlations each for the threshold. The sweep has a single
    // replication, so there is no within-point share.
    EXPECT_EQ(correlations.size(), 4u);
    EXPECT_TRUE(std::isnan(correlations.at("interface threshold spearman")[1]));
}

TEST(AnalyzeCommand, TakesThePlansColumnsWhoseValuesDifferAsItsInputs) {
    TempDir dir;
    const std::string plan = (dir / "plan.csv").string(), runs = (dir / "runs.csv").string();
    {
        std::ofstream out(plan);
        // The vacancy is a column of the plan but holds 0.1 in every row, so it must not appear
        // among the inputs.
        out << "threshold,vacancy\n0.1,0.1\n0.5,0.1\n1.0,0.1\n2.0,0.1\n";
    }
    ASSERT_EQ(
        CliRun({"sweep", "--plan", plan, "--replications", "2", "--seed", "3", "--quiet", "--out", runs}, dir)
            .Status,
        0);
    const CliResult result = CliRun({"analyze", runs, "--seed", "1", "--bootstrap", "10"}, dir);
    ASSERT_EQ(result.Status, 0) << result.Err;
    const std::map<std::string, std::vector<double>> indices = Indices(result.Out);
    EXPECT_EQ(indices.size(), 6u);
    EXPECT_TRUE(indices.contains("interface threshold prcc"));
    EXPECT_TRUE(indices.contains("like_share  within_point_share"));

    // On a terminal (script(1) gives it one) the same rows come as an aligned table.
    if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1) to give a terminal";
    const std::string shown = (dir / "shown.txt").string();
    // The path is quoted for the shell that script starts, and the whole command once more so that
    // it reaches script as one argument. Of the options, -e passes on the exit status of analyze,
    // which the assertion below relies on, and -q suppresses script's own messages, which would
    // otherwise end up among the table's lines.
    const std::string command =
        "script -qec " +
        groupsim::testing::ShellQuoted(groupsim::testing::CliCommand() + " analyze " +
                                       groupsim::testing::ShellQuoted(runs) + " --seed 1 --bootstrap 10") +
        " /dev/null >" + groupsim::testing::ShellQuoted(shown);
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<std::string> table = Lines(ReadFile(shown));
    // A header and one line per index. The terminal carries standard error as well, so a seed
    // report would add a line here; the --seed in the command prevents it.
    ASSERT_EQ(table.size(), 1 + indices.size());
    EXPECT_TRUE(table[0].starts_with("output      input      method        index   ")) << table[0];
    // The terminal turns each newline into a carriage return and a newline, hence the trailing \r.
    EXPECT_TRUE(table[0].ends_with("high\r")) << table[0];
    EXPECT_TRUE(table[1].starts_with("like_share  threshold  rank          spearman")) << table[1];
}

TEST(AnalyzeCommand, PlacesAPlansRowsByTheirRunWhateverItsPointColumnSays) {
    // A plan's point column says which design point each row was made from:
    // points picked out of a larger design, or the same points again for
    // each value of a list crossed with the design.
    struct Case {
        const char* name;
        const char* plan;
    };
    // In the first plan the point numbers skip and exceed the number of rows: the third row is
    // point 9, yet its runs are 4 and 5. In the second, points 0 and 1 each occur twice, so a
    // point number does not identify a row.
    const Case cases[] = {
        {"points picked out of a design", "point,threshold\n5,0.1\n7,0.5\n9,1.0\n11,2.0\n"},
        {"a design crossed with a list",
         "point,condition,threshold\n0,4:polarized,0.1\n1,4:polarized,1.5\n0,5:skewed,0.1\n1,5:skewed,1.5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case, so that neither plan nor runs file carries over from
        // the one before.
        TempDir dir;
        const std::string plan = (dir / "plan.csv").string(), runs = (dir / "runs.csv").string();
        // The temporary stream is destroyed at the end of this statement, which closes the file
        // before the sweep opens it.
        std::ofstream(plan) << c.plan;
        // A small world and few rounds are enough, since the checks below ask only whether the
        // indices exist and not what they are.
        ASSERT_EQ(CliRun({"sweep", "--plan", plan, "--replications", "2", "--world", "40x40", "--max-rounds",
                          "5", "--seed", "3", "--quiet", "--out", runs},
                         dir)
                      .Status,
                  0);
        const CliResult result = CliRun({"analyze", runs, "--seed", "1", "--bootstrap", "10"}, dir);
        ASSERT_EQ(result.Status, 0) << result.Err;
        const std::map<std::string, std::vector<double>> indices = Indices(result.Out);
        EXPECT_TRUE(indices.contains("like_share threshold spearman"));
        EXPECT_TRUE(indices.contains("like_share  within_point_share"));
    }
}

TEST(AnalyzeCommand, RefusesWhatItCannotAnalyse) {
    TempDir dir;
    const std::string runs = (dir / "runs.csv").string(), rounds = (dir / "rounds.csv").string();
    // One sweep supplies both inputs: a runs file whose design is crossed with two conditions, and
    // a rounds file that comes from a sweep but is not its --out file.
    ASSERT_EQ(CliRun({"sweep", "--threshold", "0.05..2", "--condition", "4:polarized,5:skewed", "--design",
                      "lhs:3", "--seed", "3", "--quiet", "--out", runs, "--rounds", rounds},
                     dir)
                  .Status,
              0);
    const struct {
        std::vector<std::string> Args;
        // The message without the program's prefix and the final newline, which the comparison
        // below adds.
        std::string Error;
    } cases[] = {
        {{runs},
         "the design is crossed with 2 values of --condition, which its indices cannot take apart: "
         "analyse a sweep of each value alone"},
        {{rounds}, Quoted(rounds) + " is not the --out file of a sweep, which analyze takes"},
        {{}, "analyze needs the --out file of a sweep (see groupsim-cli analyze --help)"},
        {{runs, runs}, "analyze takes one runs file, not " + Quoted(runs) + " and " + Quoted(runs)},
        {{runs, "--output", "like_share,,interface"},
         "--output takes column names separated by commas, each once"},
        {{runs, "--bootstrap", "100001"}, "--bootstrap: \"100001\" is not a whole number in 0..100000"},
        {{runs, "--out", runs},
         "--out " + Quoted(runs) + " would overwrite the runs file " + Quoted(runs) +
             ", which the command reads"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"analyze"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const CliResult result = CliRun(args, dir);
        EXPECT_EQ(result.Status, 2);
        if (!c.Error.empty()) {
            EXPECT_EQ(result.Err, "groupsim-cli: " + c.Error + "\n");
        }
    }
    // Help succeeds without a runs file, although analyze with no arguments at all is refused
    // above.
    EXPECT_EQ(CliRun({"analyze", "--help"}, dir).Status, 0);
}

// The worked example of docs/sweeps.md: the commands of its sh block, and
// the table it shows of what the last of them prints on a terminal.
struct WorkedExample {
    std::vector<std::string> Commands;
    std::vector<std::string> Shown;
};

// Scans from the example's heading to the next second-level heading; a third-level heading does
// not stop it, because "### " does not start with "## ". Only the first plain fenced block is kept
// as the table. If the heading is not found, both lists stay empty, and the test's first assertion
// fails.
WorkedExample WorkedExampleOfDocument() {
    const std::vector<std::string> lines = Lines(ReadFile(GROUPSIM_SWEEPS_DOC));
    WorkedExample example;
    size_t k = 0;
    while (k < lines.size() && lines[k] != "### A worked example") ++k;
    for (; k < lines.size() && !lines[k].starts_with("## "); ++k) {
        // The inner loop consumes the block's closing fence too. Otherwise that fence would look
        // like the start of the plain block that holds the table.
        if (lines[k] == "```sh") {
            std::string command;
            while (++k < lines.size() && lines[k] != "```") {
                command += lines[k];
                // A trailing backslash continues the command: it becomes a space and the next line
                // is appended, so a command spread over three lines is stored as one entry.
                if (command.ends_with('\\')) {
                    command.back() = ' ';
                    continue;
                }
                example.Commands.push_back(command);
                command.clear();
            }
        } else if (lines[k] == "```" && example.Shown.empty()) {
            while (++k < lines.size() && lines[k] != "```") example.Shown.push_back(lines[k]);
        }
    }
    return example;
}

TEST(AnalyzeCommand, GivesTheTableThatTheSweepsDocumentsWorkedExampleShows) {
    const WorkedExample example = WorkedExampleOfDocument();
    ASSERT_EQ(example.Commands.size(), 2u);
    ASSERT_FALSE(example.Shown.empty());
    // Shared by the commands, so that a later one can read the files an earlier one wrote under a
    // relative name.
    TempDir dir;
    std::string out;
    for (const std::string& command : example.Commands) {
        // The document's program path is checked, then replaced by the command under test; the
        // arguments run exactly as documented.
        const std::string program = "build/groupsim-cli ";
        ASSERT_TRUE(command.starts_with(program)) << command;
        // Changing directory first puts relative file names in the temporary directory. Each
        // command overwrites out.txt, so after the loop `out` holds what the last one printed.
        const std::string line = "cd " + groupsim::testing::ShellQuoted(dir.Path()) + " && " +
                                 groupsim::testing::CliCommand() + ' ' + command.substr(program.size()) +
                                 " >" + groupsim::testing::ShellQuoted(dir / "out.txt") + " 2>/dev/null";
        ASSERT_EQ(std::system(line.c_str()), 0) << command;
        out = ReadFile(dir / "out.txt");
    }
    // Not on a terminal, the result is CSV: the table is the same rows as a terminal shows them.
    std::vector<AnalysisRow> rows;
    const std::vector<std::string> lines = Lines(out);
    for (size_t k = 1; k < lines.size(); ++k) {
        const std::vector<std::string> cells = Fields(lines[k]);
        ASSERT_EQ(cells.size(), 7u) << lines[k];
        // As in Indices, an empty bound has to become NaN before std::stod sees it.
        const auto number = [](const std::string& cell) {
            return cell.empty() ? std::nan("") : std::stod(cell);
        };
        rows.push_back(
            {cells[0], cells[1], cells[2], cells[3], {number(cells[4]), number(cells[5]), number(cells[6])}});
    }
    std::ostringstream table;
    WriteAnalysisText(table, rows);
    // Compared line for line, spacing included, so a change in the results or in the table's
    // layout requires the document's block to be updated with it.
    EXPECT_EQ(Lines(table.str()), example.Shown);
}

}  // namespace
}  // namespace groupsim::cli
