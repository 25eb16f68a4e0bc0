/*
 * Turns the table of a finished sweep into sensitivity indices. DesignOfSweep works out from the
 * sweep's options which inputs vary, how many points there are and which method fits;
 * ReadAnalysisTable parses the CSV; AnalyzeTable matches the rows to the design's runs, drops
 * incomplete units if allowed, averages the replications and calls the estimators; the two writers
 * print the rows. The link between them is the run number, point * replications + replication, and
 * the design's order of points, which the estimators rely on. Problems with the user's input are
 * thrown as UsageError.
 */
#include "runs/analysis/sweep_analysis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iomanip>
#include <limits>
#include <optional>

#include "model/portable.h"
#include "runs/analysis/sensitivity_indices.h"
#include "runs/options/model_options.h"
#include "runs/options/usage_error.h"
#include "runs/sweeps/experiment_design.h"
#include "runs/sweeps/sweep_experiment.h"

namespace groupsim::runs {
namespace {

constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

const char* UnitNameOf(AnalysisMethod method) {
    switch (method) {
        case AnalysisMethod::Saltelli:
            return "base points";
        case AnalysisMethod::Morris:
            return "trajectories";
        case AnalysisMethod::RankCorrelation:
            break;
    }
    return "points";
}

// How many design points make one unit of bootstrap and of leaving out.
uint64_t PointsPerUnit(const AnalysisDesign& design) {
    // These sizes must match the strides that SaltelliIndices and MorrisScreening use. With 3
    // inputs a Saltelli unit is 5 points and a Morris unit 4; for rank correlations each point
    // stands alone.
    const uint64_t d = design.Inputs.size();
    switch (design.Method) {
        case AnalysisMethod::Saltelli:
            return d + 2;
        case AnalysisMethod::Morris:
            return d + 1;
        case AnalysisMethod::RankCorrelation:
            break;
    }
    return 1;
}

// A cell that should hold a run, point or replication, as a message shows it.
std::string WholeText(double value) {
    // Only a whole number within int64_t's range converts to one.
    return std::abs(value) < 0x1p63 && value == std::floor(value) ? std::to_string(int64_t(value))
                                                                  : ShortestDecimal(value);
}

// Where each row of the table stands: its point and replication.
struct RowPlace {
    uint64_t Point;
    uint64_t Replication;
};

// Places a row by its point and replication cells if the design allows that and there is a point
// column, and otherwise by its run number. A row that fits no planned run is an error rather than
// being skipped, since the table probably belongs to another sweep.
std::vector<RowPlace> PlacesOfRows(const AnalysisDesign& design, const AnalysisTable& table) {
    // A point column is ignored unless the design says that its numbers are the positions of the
    // plan's rows.
    const std::vector<double>* points = design.RowsPlacedByPoint ? table.Find("point") : nullptr;
    const std::vector<double>* runs = table.Find("run");
    const std::vector<double>* replications = table.Find("replication");
    if (!points && !runs) throw UsageError("the table has neither a point column nor a run column");
    const uint64_t reps = uint64_t(design.Replications);
    // Accepts whole numbers in 0..below-1. The range is tested before the cast, because converting
    // a double that uint64_t can't hold is undefined; NaN fails the comparison too.
    const auto whole = [](double value, uint64_t below) -> std::optional<uint64_t> {
        if (!(value >= 0 && value < double(below)) || value != std::floor(value)) return std::nullopt;
        return uint64_t(value);
    };
    const size_t rowCount = (points ? points : runs)->size();
    std::vector<RowPlace> places(rowCount);
    for (size_t k = 0; k < rowCount; ++k) {
        std::optional<uint64_t> point, replication;
        if (points) {
            point = whole((*points)[k], design.Points);
            // Without a replication column a point number identifies a row just when there is one
            // replication; otherwise `replication` stays empty and the row is refused below.
            if (replications)
                replication = whole((*replications)[k], reps);
            else if (reps == 1)
                replication = 0;
        } else if (const std::optional<uint64_t> run = whole((*runs)[k], design.Points * reps)) {
            // Undoes run = point * reps + replication: with 3 replications, run 7 is replication 1
            // of point 2.
            point = *run / reps;
            replication = *run % reps;
            // Where the table has a replication column as well, it must agree with the run number,
            // or the row is refused.
            if (replications && whole((*replications)[k], reps) != replication) replication.reset();
        }
        if (!point || !replication)
            throw UsageError("row " + std::to_string(k + 1) + " of the table is not a run of the sweep: " +
                             (points ? "point " + WholeText((*points)[k]) : "run " + WholeText((*runs)[k])) +
                             (replications ? ", replication " + WholeText((*replications)[k]) : "") +
                             " beyond its " + std::to_string(design.Points) + " points of " +
                             std::to_string(reps) + " replications");
        places[k] = {*point, *replication};
    }
    return places;
}

// The runs that no row holds, as run numbers point * replications + replication.
std::vector<RunRange> MissingRunRanges(const std::vector<bool>& present) {
    // Neighbouring runs merge into ranges with both ends included: if runs 0 and 4 of six are
    // present, the result is 1 to 3 and 5 to 5.
    std::vector<RunRange> ranges;
    for (uint64_t run = 0; run < present.size(); ++run) {
        if (present[run]) continue;
        if (!ranges.empty() && ranges.back().Last + 1 == run)
            ranges.back().Last = run;
        else
            ranges.push_back({run, run});
    }
    return ranges;
}

void AddEstimates(AnalysisResult& result, const std::string& output, const std::vector<std::string>& inputs,
                  const char* method, const char* index, const std::vector<Estimate>& estimates) {
    // Estimates and inputs are matched by position, so `inputs` must be in the estimator's order
    // and at least as long.
    for (size_t i = 0; i < estimates.size(); ++i)
        result.Rows.push_back({output, inputs[i], method, index, estimates[i]});
}

// NaN becomes an empty cell, both here and in FixedText, so an index without an interval shows
// blanks instead of a number.
std::string NumberText(double value) { return std::isnan(value) ? "" : ShortestDecimal(value); }

std::string FixedText(double value) {
    if (std::isnan(value)) return "";
    char text[64];
    const auto end = FixedToChars(text, text + sizeof text, value, 4);
    return std::string(text, end.ptr);
}

// The cells of one CSV record from `at`, which it moves past the record's
// line end; quoted cells may hold commas, quotes doubled and line ends.
bool NextRecord(std::string_view csv, size_t& at, std::vector<std::string>& cells, bool& unfinishedQuote) {
    cells.clear();
    unfinishedQuote = false;
    // At the end of the text there is no record, so a closing newline doesn't produce an empty
    // one. An empty line before the end does count, as a record with one empty cell.
    if (at >= csv.size()) return false;
    std::string cell;
    bool quoted = false;
    for (; at < csv.size(); ++at) {
        const char c = csv[at];
        if (quoted) {
            // Inside quotes, commas and line ends are plain text, and just a quote is special: two
            // in a row stand for one, a single one ends the quoted part.
            if (c != '"') {
                cell += c;
            } else if (at + 1 < csv.size() && csv[at + 1] == '"') {
                cell += '"';
                ++at;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            cells.push_back(std::move(cell));
            // A moved-from string has an unspecified value, so it is cleared before the next cell
            // is gathered.
            cell.clear();
        } else if (c == '\n') {
            // Steps past the newline by hand, because `break` skips the loop's own increment.
            ++at;
            // A carriage return outside quotes is dropped by the next branch, so files with CRLF
            // line ends read the same.
            break;
        } else if (c != '\r') {
            cell += c;
        }
    }
    // Still being inside quotes here means that the text ended first, as a newline in quotes
    // doesn't end the record.
    unfinishedQuote = quoted;
    // The last cell has no comma after it and is added here, even if empty: a record ending in a
    // comma has an empty last cell.
    cells.push_back(std::move(cell));
    return true;
}

double CellNumber(const std::string& cell) {
    double value = NotANumber;
    const auto [end, error] = DecimalFromChars(cell.data(), cell.data() + cell.size(), value);
    // The number must take up the whole cell: a cell such as 12abc gives NaN, not 12.
    return error == std::errc() && end == cell.data() + cell.size() ? value : NotANumber;
}

}  // namespace

// Takes one of three routes: an experiment whose points are generated from ranges, an explicit
// plan of rows, or the crossing of all the listed values. Inputs are named by their table columns,
// so that AnalyzeTable can find them.
AnalysisDesign DesignOfSweep(const SweepOptions& options) {
    AnalysisDesign design;
    design.Replications = options.Replications;
    if (options.Experiment) {
        // A listed option with several values would repeat the whole design once for each value,
        // and the indices could not tell its effect from the others. A single value is a constant
        // and does no harm.
        for (const SweptValues& swept : options.Swept)
            if (!swept.Range && swept.Values.size() > 1)
                throw UsageError(
                    "the design is crossed with " + std::to_string(swept.Values.size()) + " values of " +
                    std::string(swept.Option->Name) +
                    ", which its indices cannot take apart: analyse a sweep of each value alone");
        const std::vector<const SweptValues*> ranged = RangedOptions(options);
        // The order of the ranged options becomes the order of the inputs, and so decides which
        // index gets which name.
        for (const SweptValues* swept : ranged) design.Inputs.emplace_back(swept->Option->Column);
        const DesignSettings designSettings = ExperimentSettings(options, options.Seed.value_or(0));
        design.Points = DesignPointCount(designSettings, int(ranged.size()));
        if (designSettings.Method == DesignMethod::Saltelli) {
            design.Method = AnalysisMethod::Saltelli;
        } else if (designSettings.Method == DesignMethod::Morris) {
            design.Method = AnalysisMethod::Morris;
            // Morris effects divide by how far an input moved in unit coordinates, so the points
            // themselves are needed; the Saltelli estimator needs just the order of the outputs.
            design.UnitPoints = UnitDesignPoints(designSettings, int(ranged.size()));
        }
        return design;
    }
    if (options.Design) {
        const SweepDesign& plan = *options.Design;
        design.Points = plan.Rows.size();
        // Where the plan carries point numbers of its own, a point cell need not be the position
        // of its row, so the rows are placed by run number instead.
        design.RowsPlacedByPoint = plan.Points.empty();
        for (size_t c = 0; c < plan.Columns.size(); ++c)
            for (const std::vector<OptionValue>& row : plan.Rows)
                if (row[c].Text != plan.Rows.front()[c].Text) {
                    design.Inputs.emplace_back(plan.Columns[c]->Column);
                    break;
                }
        return design;
    }
    // A crossing has the product of the value counts as its points: options with 3, 4 and 1 values
    // make 12 points and two inputs. An option without values makes it 0, which AnalyzeTable
    // refuses.
    design.Points = 1;
    for (const SweptValues& swept : options.Swept) {
        design.Points *= swept.Values.size();
        if (swept.Values.size() > 1) design.Inputs.emplace_back(swept.Option->Column);
    }
    return design;
}

// The pointer leads into Columns and holds as long as they aren't changed. If a name occurs twice,
// the first column wins.
const std::vector<double>* AnalysisTable::Find(std::string_view name) const {
    for (size_t c = 0; c < Names.size(); ++c)
        if (Names[c] == name) return &Columns[c];
    return nullptr;
}

std::string MissingRunsText(const std::vector<RunRange>& missing) {
    // Bounds the length of the message: a sweep with scattered gaps could otherwise list thousands
    // of ranges.
    constexpr size_t Shown = 100;
    if (missing.size() <= Shown) return RunRangesText(missing);
    return RunRangesText({missing.begin(), missing.begin() + Shown}) + ",... and " +
           std::to_string(missing.size() - Shown) + " more ranges";
}

// Checks the request first, then gives each planned run its row, decides which units are complete,
// and finally runs the method on each output. Past the selection of units, points are handled by
// their position in `points`, and rowOf is asked just for runs known to be there.
AnalysisResult AnalyzeTable(const AnalysisDesign& design, const AnalysisTable& table,
                            const AnalysisRequest& request) {
    const size_t d = design.Inputs.size();
    if (d == 0) throw UsageError("the sweep varies no input that the analysis can take");
    // Rules out zero and negative replications before the cast to unsigned below and the division
    // by `reps`.
    if (design.Points == 0 || design.Replications < 1) throw UsageError("the sweep has no runs");
    const uint64_t perUnit = PointsPerUnit(design);
    if (design.Points % perUnit != 0) throw UsageError("the design's points do not make whole units");
    const uint64_t units = design.Points / perUnit;
    const uint64_t reps = uint64_t(design.Replications);
    // Each run takes a slot whether or not the table holds it; a file of more would be terabytes.
    constexpr uint64_t MostRuns = 100000000;
    // Divides instead of multiplying, because Points * reps might overflow. Once this has passed,
    // the products below stay within MostRuns.
    if (design.Points > MostRuns / reps)
        throw UsageError("the sweep plans " + std::to_string(design.Points) + " points of " +
                         std::to_string(reps) + " replications: more than the " + std::to_string(MostRuns) +
                         " runs analyze takes");

    std::vector<const std::vector<double>*> outputs;
    for (const std::string& name : request.Outputs) {
        outputs.push_back(table.Find(name));
        if (!outputs.back()) throw UsageError("--output: the table has no column " + name);
    }
    std::vector<const std::vector<double>*> inputs;
    // Rank correlations need the input values of each point. The other two methods take what they
    // need from the design, so the table may lack those columns.
    if (design.Method == AnalysisMethod::RankCorrelation)
        for (const std::string& name : design.Inputs) {
            inputs.push_back(table.Find(name));
            if (!inputs.back())
                throw UsageError("the table has no column " + name + " of the design's inputs");
        }

    // rowOf[p * reps + r]: the table's row of point p's replication r, if any.
    constexpr size_t NoRow = std::numeric_limits<size_t>::max();
    const std::vector<RowPlace> places = PlacesOfRows(design, table);
    std::vector<size_t> rowOf(design.Points * reps, NoRow);
    for (size_t k = 0; k < places.size(); ++k) {
        // A reference, so that the assignment below fills the slot itself.
        size_t& row = rowOf[places[k].Point * reps + places[k].Replication];
        // Two rows for one run would make the result depend on their order, so neither is
        // preferred. Rows are counted from 1 in the message, without the header.
        if (row != NoRow)
            throw UsageError("rows " + std::to_string(row + 1) + " and " + std::to_string(k + 1) +
                             " of the table are both point " + std::to_string(places[k].Point) +
                             ", replication " + std::to_string(places[k].Replication));
        row = k;
    }
    // Every row is checked, including those of units that are left out later, because the
    // estimators can't take NaN.
    for (size_t o = 0; o < outputs.size(); ++o)
        for (size_t k = 0; k < places.size(); ++k)
            if (std::isnan((*outputs[o])[k]))
                throw UsageError("--output: " + request.Outputs[o] + " is not a number in row " +
                                 std::to_string(k + 1) + " of the table (point " +
                                 std::to_string(places[k].Point) + ")");

    AnalysisResult result;
    result.UnitName = UnitNameOf(design.Method);
    result.Notes = design.Notes;
    std::vector<bool> present(rowOf.size());
    for (size_t run = 0; run < rowOf.size(); ++run) present[run] = rowOf[run] != NoRow;
    result.MissingRuns = MissingRunRanges(present);
    std::vector<uint64_t> kept;
    for (uint64_t unit = 0; unit < units; ++unit) {
        // A unit's runs lie side by side in rowOf. With 5 points to a unit and 2 replications,
        // unit 4 has slots 40 to 49, and it is kept if none of them is empty. Dropping a single
        // point would shift all that follow it and break the estimators' layout.
        const auto first = rowOf.begin() + long(unit * perUnit * reps);
        if (std::find(first, first + long(perUnit * reps), NoRow) == first + long(perUnit * reps))
            kept.push_back(unit);
    }
    if (!result.MissingRuns.empty()) {
        uint64_t missing = 0;
        // Both ends of a range are missing runs, hence the + 1.
        for (const RunRange& range : result.MissingRuns) missing += range.Last - range.First + 1;
        if (!request.AllowMissing)
            throw UsageError(std::to_string(missing) +
                             " of the sweep's runs are missing; run them with --runs " +
                             MissingRunsText(result.MissingRuns) + ", or leave out their " + result.UnitName +
                             " with --allow-missing");
        // Counts units, not runs: several missing runs in the same trajectory leave out one.
        result.LeftOutUnits = units - kept.size();
    }
    if (kept.empty()) throw UsageError("none of the sweep's " + result.UnitName + " has all its runs");

    // The kept points, in order, as indices into the design.
    std::vector<uint64_t> points;
    // Whole units in ascending order, so that the kept points still form a valid, smaller design.
    for (uint64_t unit : kept)
        for (uint64_t p = unit * perUnit; p < (unit + 1) * perUnit; ++p) points.push_back(p);

    // Inputs that are not numbers at every kept point are left out of rank correlations.
    std::vector<std::string> usedInputs = design.Inputs;
    std::vector<std::vector<double>> inputValues;
    if (design.Method == AnalysisMethod::RankCorrelation) {
        // Refilled together with inputValues, so that both have the same inputs in the same order;
        // AddEstimates names the results by that position.
        usedInputs.clear();
        for (size_t i = 0; i < d; ++i) {
            std::vector<double> values;
            values.reserve(points.size());
            // Reads the input from the row of replication 0, as an input belongs to the point. The
            // slot can't be empty, since the units in `points` have all their runs.
            for (uint64_t p : points) values.push_back((*inputs[i])[rowOf[p * reps]]);
            if (std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); })) {
                result.Notes.push_back(design.Inputs[i] + " is left out: its values are not all numbers");
                continue;
            }
            usedInputs.push_back(design.Inputs[i]);
            inputValues.push_back(std::move(values));
        }
        if (usedInputs.empty()) throw UsageError("the sweep varies no input whose values are numbers");
    }
    std::vector<std::vector<double>> unitPoints;
    if (design.Method == AnalysisMethod::Morris) {
        // Guards the indexing below, as p runs over the design's points.
        if (design.UnitPoints.size() != design.Points)
            throw UsageError("the Morris design's unit points are not those of its points");
        // Picked in the same order as the means, so that entry k of both belongs to the same point
        // and each trajectory stays in one block.
        for (uint64_t p : points) unitPoints.push_back(design.UnitPoints[p]);
    }

    for (size_t o = 0; o < outputs.size(); ++o) {
        const std::string& output = request.Outputs[o];
        std::vector<std::vector<double>> replicates(points.size());
        std::vector<double> means(points.size());
        for (size_t k = 0; k < points.size(); ++k) {
            for (uint64_t r = 0; r < reps; ++r)
                replicates[k].push_back((*outputs[o])[rowOf[points[k] * reps + r]]);
            double sum = 0;
            for (double v : replicates[k]) sum += v;
            // The estimators see one value for each point, its mean over the replications; the
            // separate values are kept for the share within points.
            means[k] = sum / double(reps);
        }
        // The estimators report unsuitable data as std::invalid_argument; here it becomes the
        // error that the user is shown. A trajectory number in such a message counts the kept
        // trajectories.
        try {
            switch (design.Method) {
                case AnalysisMethod::Saltelli: {
                    // Saltelli and Morris keep all the inputs, so d equals the length of
                    // usedInputs; rank correlations take their count from inputValues instead.
                    const SobolIndices indices = SaltelliIndices(means, int(d), request.Bootstrap);
                    AddEstimates(result, output, usedInputs, "saltelli", "S1", indices.First);
                    AddEstimates(result, output, usedInputs, "saltelli", "ST", indices.Total);
                    break;
                }
                case AnalysisMethod::Morris: {
                    const MorrisMeasures measures =
                        MorrisScreening(unitPoints, means, int(d), request.Bootstrap);
                    // Mu and Sigma come as plain numbers and are wrapped without intervals to fit
                    // the same rows as mu_star.
                    AddEstimates(result, output, usedInputs, "morris", "mu", EstimatesOf(measures.Mu));
                    AddEstimates(result, output, usedInputs, "morris", "mu_star", measures.MuStar);
                    AddEstimates(result, output, usedInputs, "morris", "sigma", EstimatesOf(measures.Sigma));
                    break;
                }
                case AnalysisMethod::RankCorrelation: {
                    const RankCorrelationIndices indices =
                        RankCorrelations(inputValues, means, request.Bootstrap);
                    AddEstimates(result, output, usedInputs, "rank", "spearman", indices.Spearman);
                    AddEstimates(result, output, usedInputs, "rank", "prcc", indices.Prcc);
                    break;
                }
            }
        } catch (const std::invalid_argument& error) {
            throw UsageError(error.what());
        }
        // A single replication shows no spread within a point, and WithinPointShare would throw.
        // The row has no input, since the share describes the output as a whole.
        if (reps >= 2)
            result.Rows.push_back({output, "", "replications", "within_point_share",
                                   WithinPointShare(replicates, request.Bootstrap)});
    }
    return result;
}

void WriteAnalysisCsv(std::ostream& out, const std::vector<AnalysisRow>& rows) {
    // The order of these names has to match the cells written below.
    out << "output,input,method,index,value,low,high\n";
    for (const AnalysisRow& row : rows)
        out << row.Output << ',' << row.Input << ',' << row.Method << ',' << row.Index << ','
            << NumberText(row.Value.Value) << ',' << NumberText(row.Value.Low) << ','
            << NumberText(row.Value.High) << '\n';
}

void WriteAnalysisText(std::ostream& out, const std::vector<AnalysisRow>& rows) {
    // The header is laid out as an ordinary line, so its names count towards the column widths.
    std::vector<std::vector<std::string>> lines = {
        {"output", "input", "method", "index", "value", "low", "high"}};
    for (const AnalysisRow& row : rows)
        lines.push_back({row.Output, row.Input, row.Method, row.Index, FixedText(row.Value.Value),
                         FixedText(row.Value.Low), FixedText(row.Value.High)});
    std::vector<size_t> widths(lines.front().size(), 0);
    for (const std::vector<std::string>& line : lines)
        for (size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], line[c].size());
    // Names to the left, numbers to the right, as they are read.
    for (const std::vector<std::string>& line : lines) {
        std::string text;
        for (size_t c = 0; c < line.size(); ++c) {
            // The width is the largest size in its column, so the subtraction can't go below zero.
            const std::string pad(widths[c] - line[c].size(), ' ');
            // The first four columns are text and are padded after the cell; the numbers are
            // padded before it, which lines up their four decimals.
            text += (c == 0 ? "" : "  ") + (c < 4 ? line[c] + pad : pad + line[c]);
        }
        // An empty interval at the end would leave a run of spaces. If nothing but spaces were
        // found, npos + 1 is 0 and the whole text is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        out << text << '\n';
    }
}

// Keeps the columns named in `keep`, or all of them if it is empty, and reads their cells as
// numbers, with NaN for the rest. Rows are checked at their full width even when most columns are
// dropped.
AnalysisTable ReadAnalysisTable(std::string_view csv, const std::string& name,
                                const std::vector<std::string>& keep) {
    size_t at = 0;
    uint64_t newlines = 0;  // before `at`
    std::vector<std::string> cells;
    bool unfinishedQuote = false;
    // Reads the next record; its line, for messages, is where it starts.
    const auto next = [&]() {
        const size_t start = at;
        // Lines count from 1, which leaves 0 free to mean that there is no further record; the
        // loop over the rows ends on it.
        const uint64_t line = newlines + 1;
        const bool read = NextRecord(csv, at, cells, unfinishedQuote);
        // Counts the newlines that the record spanned, including those in quoted cells, so that
        // later messages still name the right line.
        newlines += uint64_t(std::count(csv.begin() + long(start), csv.begin() + long(at), '\n'));
        if (unfinishedQuote)
            throw UsageError(name + ", line " + std::to_string(line) + ": a quote is not closed");
        return read ? line : 0;
    };
    // Lines starting with # are skipped just ahead of the header; further down they are read as
    // records.
    while (at < csv.size() && csv[at] == '#') {
        const size_t end = csv.find('\n', at);
        at = end == std::string_view::npos ? csv.size() : end + 1;
        ++newlines;
    }
    if (next() == 0 || (cells.size() == 1 && cells[0].empty()))
        throw UsageError(name + " has no header line");
    AnalysisTable table;
    // Maps a cell's position in the file to its column in the table, with -1 for a column that
    // isn't kept.
    std::vector<int> columnOf(cells.size(), -1);
    const size_t width = cells.size();
    for (size_t c = 0; c < cells.size(); ++c)
        if (keep.empty() || std::find(keep.begin(), keep.end(), cells[c]) != keep.end()) {
            columnOf[c] = int(table.Names.size());
            table.Names.push_back(cells[c]);
        }
    table.Columns.resize(table.Names.size());
    while (const uint64_t line = next()) {
        // Equal widths keep all the columns equally long, on which AnalyzeTable relies when it
        // uses one row number for several columns. In a table of two or more columns, a blank line
        // fails here too.
        if (cells.size() != width)
            throw UsageError(name + ", line " + std::to_string(line) + ": " + std::to_string(cells.size()) +
                             " cells where the header has " + std::to_string(width));
        for (size_t c = 0; c < cells.size(); ++c)
            if (columnOf[c] >= 0) table.Columns[size_t(columnOf[c])].push_back(CellNumber(cells[c]));
    }
    return table;
}

}  // namespace groupsim::runs
