#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "runs/options/model_options.h"

namespace groupsim::runs {

// A design of runs given as a table, one run setting a row, in place of the
// cross product of a sweep's lists: what a sampling tool (a Latin
// hypercube, a calibration's points) or a spreadsheet makes.
struct SweepDesign {
    std::string Path;    // the file as given; "plan" for a table handed over in memory
    std::string Text;    // the table's CSV text
    std::string Sha256;  // of Text
    // The options the columns set, in the table's order, and a value of each for every row.
    std::vector<const ModelOption*> Columns;
    std::vector<std::vector<OptionValue>> Rows;
    // A seed column's seed for every row, each run once with it; empty without the column.
    std::vector<uint32_t> Seeds;
    // A point column's point for every row (the design point a row was made
    // from); empty without the column, where a row's point is its number.
    std::vector<uint64_t> Points{};

    // Whether a column sets the slot of `option` (--condition and --scenario share one).
    bool SetsSlotOf(const ModelOption& option) const;
};

inline constexpr size_t MaxDesignRows = 1000000;

// The design that the CSV `text` gives, read as the file `path`: a header of
// option names (threshold, play_mode or play-mode, ...; any subset of the
// model options; seed: a seed for each row, run once with it; and point:
// the design point the row was made from, for the rows' point column), then one
// row of values for each run setting, each value as the option takes it on
// the command line. Throws UsageError naming the file,
// and the line and the column where they are known.
SweepDesign ParseDesign(const std::string& path, std::string text);

// The design of the CSV file at `path`.
SweepDesign ReadDesignFile(const std::string& path);

// Writes `text` as one CSV field that ParseDesign reads back as it is:
// quoted, with its quotes doubled, where it holds a comma, a quote or a line break.
void WriteCsvField(std::ostream& out, std::string_view text);

}  // namespace groupsim::runs
