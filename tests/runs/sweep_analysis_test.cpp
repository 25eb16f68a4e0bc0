// The analysis of a sweep's table: rows placed at their design points,
// missing runs, inputs that are not numbers, and the CSV it reads and writes.

#include "runs/analysis/sweep_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

#include "runs/analysis/sensitivity_indices.h"
#include "runs/options/usage_error.h"
#include "runs/sweeps/experiment_design.h"

namespace groupsim::runs {
namespace {

// Turns the outcome into a string so that a test can compare whole messages. Only UsageError is
// caught; another exception type escapes and fails the test.
std::string ErrorOf(const AnalysisDesign& design, const AnalysisTable& table,
                    const AnalysisRequest& request) {
    try {
        AnalyzeTable(design, table, request);
    } catch (const UsageError& error) {
        return error.what();
    }
    return "accepted";
}

// The reference points into result.Rows, so the result must outlive it. An empty input name finds
// a row that belongs to the output as a whole, such as within_point_share.
const AnalysisRow& RowOf(const AnalysisResult& result, const std::string& input, const std::string& index) {
    const auto row = std::find_if(result.Rows.begin(), result.Rows.end(), [&](const AnalysisRow& row) {
        return row.Input == input && row.Index == index;
    });
    EXPECT_NE(row, result.Rows.end()) << input << ' ' << index;
    return *row;
}

// A Saltelli sweep of n base points over two inputs, replicated twice: the
// output is the function of the unit point plus noise of each replication,
// its rows in run order with their point and replication.
struct SaltelliSweep {
    AnalysisDesign Design;
    AnalysisTable Table;
    std::vector<double> Means;  // of each point
};

SaltelliSweep MakeSaltelliSweep(uint64_t n) {
    SaltelliSweep sweep;
    // Two inputs need 2 + 2 = 4 points for each base point, so n = 16 gives 64 points and, with
    // two replications, 128 runs.
    sweep.Design = {AnalysisMethod::Saltelli, {"threshold", "vacancy"}, n * 4, 2, {}, {}};
    sweep.Table.Names = {"run", "replication", "point", "like_share"};
    sweep.Table.Columns.resize(4);
    std::mt19937_64 engine(1);
    const std::vector<std::vector<double>> points = UnitDesignPoints({DesignMethod::Saltelli, n, 4, 0}, 2);
    for (uint64_t p = 0; p < points.size(); ++p) {
        // The product term gives the inputs an interaction, so first-order and total indices
        // differ and swapping them would show.
        const double f = 3 * points[p][0] + points[p][0] * points[p][1];
        double sum = 0;
        for (int r = 0; r < 2; ++r) {
            // The noise is one of 0, 0.0001, ..., 0.0999. It is taken from the raw engine values,
            // whose sequence the standard fixes, so the table is the same on every library.
            const double value = f + double(engine() % 1000) / 1e4;
            sum += value;
            // Runs are numbered point by point with the replications inside: point 3, replication
            // 1 is run 7. Row k therefore holds run k, which the tests below use to pick rows.
            sweep.Table.Columns[0].push_back(double(p * 2 + uint64_t(r)));
            sweep.Table.Columns[1].push_back(r);
            sweep.Table.Columns[2].push_back(double(p));
            sweep.Table.Columns[3].push_back(value);
        }
        // Kept as the reference: the analysis should match the estimators applied directly to
        // these means.
        sweep.Means.push_back(sum / 2);
    }
    return sweep;
}

// The 200 resamples and seed 5 are repeated in the direct call to SaltelliIndices below. Bounds
// can only agree when both match.
AnalysisRequest LikeShare(bool allowMissing = false) { return {{"like_share"}, {200, 5}, allowMissing}; }

TEST(AnalyzeTable, GivesTheIndicesOfEachPointsMeanWhereverItsRowsStand) {
    SaltelliSweep sweep = MakeSaltelliSweep(64);
    const SobolIndices direct = SaltelliIndices(sweep.Means, 2, {200, 5});
    // Shuffled, as a table sorted by an output would be: the point column places the rows.
    std::mt19937_64 engine(2);
    // One permutation is applied to every column, so each row stays whole and only its place in
    // the table changes.
    std::vector<size_t> order(sweep.Table.Columns[0].size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::shuffle(order.begin(), order.end(), engine);
    AnalysisTable shuffled = sweep.Table;
    for (size_t c = 0; c < 4; ++c)
        for (size_t k = 0; k < order.size(); ++k) shuffled.Columns[c][k] = sweep.Table.Columns[c][order[k]];
    const AnalysisResult result = AnalyzeTable(sweep.Design, shuffled, LikeShare());
    // S1 and ST for each of two inputs, and one within-point share, which the two replications
    // make possible.
    ASSERT_EQ(result.Rows.size(), 5u);
    for (size_t i = 0; i < 2; ++i) {
        const AnalysisRow& first = RowOf(result, sweep.Design.Inputs[i], "S1");
        EXPECT_EQ(first.Output, "like_share");
        EXPECT_EQ(first.Method, "saltelli");
        EXPECT_DOUBLE_EQ(first.Value.Value, direct.First[i].Value);
        EXPECT_DOUBLE_EQ(first.Value.Low, direct.First[i].Low);
        EXPECT_DOUBLE_EQ(RowOf(result, sweep.Design.Inputs[i], "ST").Value.High, direct.Total[i].High);
    }
    const AnalysisRow& share = RowOf(result, "", "within_point_share");
    EXPECT_EQ(share.Method, "replications");
    EXPECT_GT(share.Value.Value, 0);
    EXPECT_LT(share.Value.Value, 0.01);  // noise of at most 0.1 against a spread of about 1
}

TEST(AnalyzeTable, RefusesMissingRunsAsARunsListOrLeavesOutTheirBasePoints) {
    SaltelliSweep sweep = MakeSaltelliSweep(16);
    // Runs 5 (base point 0), 9 and 10 (base point 1), and 40 (base point 5) go missing.
    AnalysisTable cut = sweep.Table;
    // Erases from the highest row down, because removing a row shifts those after it; in rising
    // order the later indices would hit the wrong runs. A base point covers 4 points * 2
    // replications = 8 runs, so run 40 belongs to base point 40 / 8 = 5.
    for (std::vector<double>& column : cut.Columns)
        for (size_t k : {40, 10, 9, 5}) column.erase(column.begin() + long(k));
    EXPECT_EQ(ErrorOf(sweep.Design, cut, LikeShare()),
              "4 of the sweep's runs are missing; run them with --runs 5,9-10,40, or leave out their base "
              "points with --allow-missing");
    const AnalysisResult result = AnalyzeTable(sweep.Design, cut, LikeShare(true));
    // Four missing runs touch three base points. A base point is dropped whole even if one
    // replication is missing, since its estimator terms combine all of its points.
    EXPECT_EQ(result.LeftOutUnits, 3u);
    EXPECT_EQ(result.UnitName, "base points");
    // Neighbouring runs are joined, so the ranges are 5, 9-10 and 40.
    ASSERT_EQ(result.MissingRuns.size(), 3u);
    // Every other run of a long sweep missing: the message shows a hundred ranges and counts the rest.
    std::vector<RunRange> everyOther;
    // 250 odd runs from 1 to 499, none adjacent, make 250 ranges. The hundredth is 199, which
    // leaves 150 to be counted.
    for (uint64_t run = 1; run < 500; run += 2) everyOther.push_back({run, run});
    const std::string text = MissingRunsText(everyOther);
    EXPECT_TRUE(text.starts_with("1,3,5,")) << text;
    EXPECT_TRUE(text.ends_with(",197,199,... and 150 more ranges")) << text;
    std::vector<double> kept;
    for (uint64_t j = 0; j < 16; ++j)
        if (j != 0 && j != 1 && j != 5)
            kept.insert(kept.end(), sweep.Means.begin() + long(j * 4), sweep.Means.begin() + long(j * 4 + 4));
    // Zero resamples are enough here because only the estimate is compared, and that does not
    // depend on the resampling.
    EXPECT_DOUBLE_EQ(RowOf(result, "vacancy", "ST").Value.Value,
                     SaltelliIndices(kept, 2, {0, 0}).Total[1].Value);
}

TEST(AnalyzeTable, RefusesRowsThatAreNotTheSweepsRuns) {
    const SaltelliSweep sweep = MakeSaltelliSweep(4);
    // Each case overwrites one cell of a valid table. Row counts from 0 and the messages count
    // from 1, so row 3 is reported as row 4. Four base points give points 0 to 15, making 16 the
    // first one out of range. 1e35 fits no 64-bit integer, so the range must be checked before the
    // value is converted. Replication 1 in the first row collides with the second row.
    const struct {
        size_t Column;
        size_t Row;
        double Value;
        std::string Error;
    } cases[] = {
        {2, 3, 16,
         "row 4 of the table is not a run of the sweep: point 16, replication 1 beyond its 16 points of 2 "
         "replications"},
        {2, 3, 1e35,
         "row 4 of the table is not a run of the sweep: point 1e+35, replication 1 beyond its 16 points of 2 "
         "replications"},
        {1, 0, 1, "rows 1 and 2 of the table are both point 0, replication 1"},
        {3, 6, std::nan(""), "--output: like_share is not a number in row 7 of the table (point 3)"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that one bad cell does not carry over into the next.
        AnalysisTable table = sweep.Table;
        table.Columns[c.Column][c.Row] = c.Value;
        EXPECT_EQ(ErrorOf(sweep.Design, table, LikeShare()), c.Error);
    }
    EXPECT_EQ(ErrorOf(sweep.Design, sweep.Table, {{"interface"}, {}, false}),
              "--output: the table has no column interface");
    AnalysisDesign huge = sweep.Design;
    // 400000000 points of 2 replications are 800000000 runs. The limit applies to what the design
    // plans, so the small table does not get it through.
    huge.Points = 400000000;
    EXPECT_EQ(
        ErrorOf(huge, sweep.Table, LikeShare()),
        "the sweep plans 400000000 points of 2 replications: more than the 100000000 runs analyze takes");
}

TEST(AnalyzeTable, ScreensAMorrisDesignByItsUnitPoints) {
    // A whole-number input maps neighbouring unit values to one setting; the unit points still tell the step.
    const std::vector<std::vector<double>> points = UnitDesignPoints({DesignMethod::Morris, 6, 4, 3}, 3);
    // Without a run or replication column the point column alone places the rows, which is enough
    // for one replication.
    AnalysisTable table{{"point", "interface"}, {{}, {}}};
    for (size_t p = 0; p < points.size(); ++p) {
        table.Columns[0].push_back(double(p));
        // Linear in the unit values with coefficients 2, 0 and -0.5, so these are the exact
        // effects. The second input is left out of the output and must come back as 0.
        table.Columns[1].push_back(2 * points[p][0] - 0.5 * points[p][2]);
    }
    const AnalysisDesign design{
        AnalysisMethod::Morris, {"threshold", "vacancy", "max_rounds"}, points.size(), 1, points, {}};
    const AnalysisResult result = AnalyzeTable(design, table, {{"interface"}, {100, 1}, false});
    // Three measures, mu, mu_star and sigma, for each of three inputs. There is no
    // within_point_share row because a single replication has no spread.
    ASSERT_EQ(result.Rows.size(), 9u);
    EXPECT_NEAR(RowOf(result, "threshold", "mu_star").Value.Value, 2, 1e-12);
    EXPECT_NEAR(RowOf(result, "max_rounds", "mu").Value.Value, -0.5, 1e-12);
    EXPECT_NEAR(RowOf(result, "vacancy", "mu_star").Value.High, 0, 1e-12);
    // Sigma comes without an interval even though resamples were asked for, so its bounds are NaN.
    EXPECT_TRUE(std::isnan(RowOf(result, "vacancy", "sigma").Value.Low));
}

TEST(AnalyzeTable, CorrelatesTheInputsThatAreNumbersOfAListSweepByItsRunNumbers) {
    // Thresholds 0.1..0.5 crossed with two impacts (captions, read as NaN), three replications; no point
    // column.
    AnalysisTable table{{"run", "replication", "threshold", "impact", "like_share"}, {{}, {}, {}, {}, {}}};
    for (uint64_t run = 0; run < 30; ++run) {
        // With no point column the point has to follow from the run number: run 7 is point 2,
        // replication 1, and point 2 has threshold step 2, or 0.2.
        const uint64_t point = run / 3, replication = run % 3;
        const uint64_t thresholdStep = point / 2 + 1;  // the impacts vary fastest
        const double threshold = double(thresholdStep) / 10;
        const double row[] = {double(run), double(replication), threshold, std::nan(""),
                              threshold * threshold + 0.001 * double(replication)};
        for (size_t c = 0; c < 5; ++c) table.Columns[c].push_back(row[c]);
    }
    AnalysisDesign design{AnalysisMethod::RankCorrelation, {"threshold", "impact"}, 10, 3, {}, {}};
    const AnalysisResult result = AnalyzeTable(design, table, LikeShare());
    EXPECT_EQ(result.Notes, std::vector<std::string>{"impact is left out: its values are not all numbers"});
    ASSERT_EQ(result.Rows.size(), 3u);
    // Each threshold occurs at two points with equal mean outputs, so both sides have the same
    // ties, and the squared threshold keeps the order: the correlation is exactly 1.
    EXPECT_DOUBLE_EQ(RowOf(result, "threshold", "spearman").Value.Value, 1);
    EXPECT_EQ(RowOf(result, "threshold", "prcc").Method, "rank");
    EXPECT_LT(RowOf(result, "", "within_point_share").Value.Value, 0.01);
    // A run number that says another replication than its row is not the sweep's.
    table.Columns[1][4] = 2;
    EXPECT_EQ(ErrorOf(design, table, LikeShare()),
              "row 5 of the table is not a run of the sweep: run 4, replication 2 beyond its 10 points of 3 "
              "replications");
}

TEST(ReadAnalysisTable, ReadsQuotedCellsAsNumbersAndNamesTheLineOfABadRow) {
    // The leading comment is skipped. The scenario cell contains a comma, doubled quotes and a
    // line break, which must not split it. It is text and so becomes NaN, while the quoted 1e-3 is
    // read as a number.
    const AnalysisTable table = ReadAnalysisTable(
        "# groupsim-cli sweep --seed 1\nrun,scenario,like_share\n0,\"a, \"\"b\"\"\nc\",0.5\n1,,\"1e-3\"\n",
        "runs.csv");
    EXPECT_EQ(table.Names, (std::vector<std::string>{"run", "scenario", "like_share"}));
    ASSERT_EQ(table.Columns[2].size(), 2u);
    EXPECT_EQ(table.Columns[2][1], 0.001);
    EXPECT_TRUE(std::isnan(table.Columns[1][0]));
    // The third argument names the columns to keep; the others are left out of the table.
    EXPECT_EQ(ReadAnalysisTable("a,b\n1,2\n", "t", {"b"}).Names, std::vector<std::string>{"b"});
    const auto errorOf = [](std::string_view csv) {
        try {
            ReadAnalysisTable(csv, "runs.csv");
        } catch (const UsageError& error) {
            return std::string(error.what());
        }
        return std::string("accepted");
    };
    EXPECT_EQ(errorOf("# c\nrun,x\n0,\"1\n2\"\n1,2,3\n"), "runs.csv, line 5: 3 cells where the header has 2");
    EXPECT_EQ(errorOf("run,x\n0,\"1\n"), "runs.csv, line 2: a quote is not closed");
    EXPECT_EQ(errorOf("# only a comment\n"), "runs.csv has no header line");
}

TEST(WriteAnalysisCsv, WritesShortestDecimalsAndLeavesUndefinedNumbersEmpty) {
    // NaN stands for a bound that does not exist. The CSV keeps its commas with nothing between
    // them, so every row still has seven cells.
    const double nan = std::nan("");
    const std::vector<AnalysisRow> rows = {{"like_share", "threshold", "saltelli", "S1", {0.1, 0.05, 0.25}},
                                           {"interface", "vacancy", "morris", "sigma", {2.5e-7, nan, nan}}};
    std::ostringstream csv, text;
    WriteAnalysisCsv(csv, rows);
    EXPECT_EQ(csv.str(),
              "output,input,method,index,value,low,high\n"
              "like_share,threshold,saltelli,S1,0.1,0.05,0.25\n"
              "interface,vacancy,morris,sigma,2.5e-07,,\n");
    WriteAnalysisText(text, rows);
    // The text table is for reading: four decimals turn 2.5e-7 into 0.0000, where the CSV keeps
    // the value. Undefined bounds leave the row short, without trailing spaces.
    EXPECT_EQ(text.str(),
              "output      input      method    index   value     low    high\n"
              "like_share  threshold  saltelli  S1     0.1000  0.0500  0.2500\n"
              "interface   vacancy    morris    sigma  0.0000\n");
}

}  // namespace
}  // namespace groupsim::runs
