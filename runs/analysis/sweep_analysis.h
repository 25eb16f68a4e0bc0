#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "runs/analysis/bootstrap.h"
#include "runs/sweeps/run_selection.h"
#include "runs/sweeps/sweep_options.h"

namespace groupsim::runs {

// Which estimators a sweep's design calls for.
enum class AnalysisMethod { Saltelli, Morris, RankCorrelation };

// What the analysis needs to know of a sweep: its inputs, how its design
// points hang together, and how often each point ran.
struct AnalysisDesign {
    AnalysisMethod Method = AnalysisMethod::RankCorrelation;
    // The columns of the inputs, in the design's order of dimensions.
    std::vector<std::string> Inputs;
    uint64_t Points = 0;
    int Replications = 1;
    // Morris: the unit coordinates of every point, which tell which input
    // each step moved and by how much.
    std::vector<std::vector<double>> UnitPoints;
    // Inputs of the sweep that the analysis leaves out, and why, for the reader.
    std::vector<std::string> Notes;
    // Whether the rows' point column numbers these points; a plan's own
    // point column names the points of another design, so its rows are
    // placed by their run.
    bool RowsPlacedByPoint = true;
};

// The design of a sweep as its options give it, read back from its files'
// comment line: a Saltelli design's Sobol' indices, a Morris design's
// elementary effects (its unit points made again from the design's seed),
// and rank correlations for Latin hypercubes, Sobol' points, plans and
// lists. The inputs are the design's ranged options, a plan's columns whose
// values differ between rows, or the options given more than one value.
// UsageError for a design crossed with lists, which the indices cannot
// take apart, and for a sweep that varies nothing.
AnalysisDesign DesignOfSweep(const SweepOptions& options);

// A sweep's table by columns: a number in each cell, NaN where the cell is
// empty or not a number.
struct AnalysisTable {
    std::vector<std::string> Names;
    std::vector<std::vector<double>> Columns;

    // The column called `name`, or nullptr.
    const std::vector<double>* Find(std::string_view name) const;
};

// More bootstrap resamples than any interval needs.
inline constexpr uint64_t MaxResamples = 100000;

struct AnalysisRequest {
    std::vector<std::string> Outputs = {"like_share", "interface"};
    BootstrapSettings Bootstrap;
    // Leave out the base points, trajectories or points of missing runs rather than refuse.
    bool AllowMissing = false;
};

// One line of the result: an index of an output for an input (none for
// within_point_share) by a method, with its interval where it has one.
struct AnalysisRow {
    std::string Output, Input, Method, Index;
    Estimate Value;
};

struct AnalysisResult {
    std::vector<AnalysisRow> Rows;
    std::vector<RunRange> MissingRuns;
    uint64_t LeftOutUnits = 0;  // base points, trajectories or points
    std::string UnitName;       // "base points", "trajectories" or "points"
    std::vector<std::string> Notes;
};

// The --runs list of `missing` for a message: its first 100 ranges, then
// how many more there are.
std::string MissingRunsText(const std::vector<RunRange>& missing);

// Analyses the outputs of `table` over the design. A row is placed at its
// design point by the column `point` (where the design says so), or else by
// `run` (run r is point r / replications), and at its replication by `replication`. Runs that no
// row holds are refused, naming them as a --runs list, unless the request
// allows them to be missing. Each point's outputs are averaged over its
// replications; with two or more, within_point_share is reported too.
// Throws UsageError.
AnalysisResult AnalyzeTable(const AnalysisDesign& design, const AnalysisTable& table,
                            const AnalysisRequest& request);

// The result as CSV: output,input,method,index,value,low,high, each number
// as its shortest decimal, empty where it is undefined.
void WriteAnalysisCsv(std::ostream& out, const std::vector<AnalysisRow>& rows);

// The result as a table for the eye: its columns aligned, numbers with four decimals.
void WriteAnalysisText(std::ostream& out, const std::vector<AnalysisRow>& rows);

// The columns `keep` (every column when empty) of CSV text: the header
// names the columns, and every cell is read as a number, in quotes or not,
// as the sweep writes them. Lines before the header that start with '#' are
// left out. Throws UsageError naming `name` and the line of a row with more
// or fewer cells than the header, or with an unfinished quote.
AnalysisTable ReadAnalysisTable(std::string_view csv, const std::string& name,
                                const std::vector<std::string>& keep = {});

}  // namespace groupsim::runs
