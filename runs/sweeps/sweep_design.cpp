/*
 * Reads the CSV table of a --plan: the header names model options and perhaps a seed and a point,
 * and each row is one run setting. ReadDesignFile loads the file within a size limit, and
 * ParseDesign hashes the text, maps the header to options and then parses the rows. Option values
 * are stored in the order of Columns, while seeds and points go to lists of their own that share
 * the index of the rows. Refusals go through Fail, which names the file and, where there is one,
 * the line.
 */
#include "runs/sweeps/sweep_design.h"

#include <optional>

#include "runs/files/input_file.h"
#include "runs/files/sha256.h"
#include "runs/options/quoted.h"
#include "runs/options/selection_options.h"
#include "runs/options/usage_error.h"

namespace groupsim::runs {
namespace {

// Larger than any design a study needs, and small enough to hold in memory.
constexpr size_t MaxDesignFileSize = 64 << 20;

[[noreturn]] void Fail(const std::string& path, size_t line, const std::string& what) {
    throw UsageError("--plan: " + Quoted(path, 4096) + (line > 0 ? ", line " + std::to_string(line) : "") +
                     ": " + what);
}

// The fields of one CSV record starting at `at`, which moves past it: commas
// separate, double quotes quote ("" is one quote), and the record ends at a
// line end outside quotes (\r\n or \n).
std::vector<std::string> ReadRecord(std::string_view text, size_t& at, bool& unclosedQuote) {
    // Starts with one field, so an empty record gives a single empty field; ParseDesign knows a
    // blank line by this.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (quoted) {
            if (c != '"')
                fields.back() += c;
            else if (at + 1 < text.size() && text[at + 1] == '"')
                fields.back() += text[++at];
            else
                quoted = false;
        } else if (c == '"') {
            // A quote opens anywhere in a field, not just at its start: ab"c,d" reads as the one
            // field abc,d.
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '\n' || (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) {
            // Moves past the whole line end, so the next call starts at the next record. A \r
            // without \n after it is kept as text of the field.
            at += c == '\r' ? 2 : 1;
            return fields;
        } else {
            fields.back() += c;
        }
    }
    // Reached only when the text runs out; a record that ends at a line end is never inside quotes
    // and leaves the flag as it was.
    unclosedQuote = quoted;
    return fields;
}

// The model option a column names: its name without the dashes, with - or _ between words.
const ModelOption* ColumnOption(std::string name) {
    // a_b, a-b and --a_b all name the same option.
    if (name.starts_with("--")) name.erase(0, 2);
    for (char& c : name)
        if (c == '_') c = '-';
    return FindModelOption("--" + name);
}

// A design's point, as a point column gives it.
uint64_t ParsePoint(const std::string& text) {
    const int point = ParseWholeNumber(text, 0, int(MaxDesignRows) - 1);
    if (point < 0)
        throw UsageError("point: " + Quoted(text) + " is not a whole number in 0.." +
                         std::to_string(MaxDesignRows - 1));
    return uint64_t(point);
}

std::string ColumnNames() {
    std::string names;
    for (const ModelOption& option : ModelOptions()) {
        std::string name(option.Name.substr(2));
        for (char& c : name)
            if (c == '-') c = '_';
        names += (names.empty() ? "" : ", ") + name;
    }
    return names + ", seed, point";
}

}  // namespace

// Compares slots rather than options, since two options with the same slot set the same thing.
bool SweepDesign::SetsSlotOf(const ModelOption& option) const {
    for (const ModelOption* column : Columns)
        if (column->Slot == option.Slot) return true;
    return false;
}

SweepDesign ParseDesign(const std::string& path, std::string text) {
    SweepDesign design{path, std::move(text), "", {}, {}, {}, {}};
    // The hash covers the text as given, before a byte order mark is skipped.
    design.Sha256 = Sha256Hex(design.Text);
    // A view into design.Text, which must stay unchanged until the last record is read.
    const std::string_view csv(design.Text);
    size_t at = csv.starts_with("\xef\xbb\xbf") ? 3 : 0;  // a byte order mark, as spreadsheets write
    bool unclosedQuote = false;
    const std::vector<std::string> header = ReadRecord(csv, at, unclosedQuote);
    std::optional<size_t> seedColumn, pointColumn;
    for (const std::string& name : header) {
        if (name == "point") {
            if (pointColumn) Fail(path, 1, "column \"point\" is given twice");
            // Columns holds model options only, so the place in the file is their number so far,
            // plus one if the seed column came earlier. In seed,a,point the point is at 1 + 1 = 2.
            pointColumn = design.Columns.size() + (seedColumn ? 1 : 0);
            continue;
        }
        if (name == "seed") {
            if (seedColumn) Fail(path, 1, "column \"seed\" is given twice");
            seedColumn = design.Columns.size() + (pointColumn ? 1 : 0);
            continue;
        }
        const ModelOption* option = ColumnOption(name);
        if (!option)
            Fail(path, 1,
                 "column " + Quoted(name) + " is not a model option; the columns are any of " +
                     ColumnNames() +
                     (name.empty() ? " (a table written with its index has an unnamed first column)" : ""));
        if (design.SetsSlotOf(*option))
            Fail(path, 1, "column " + Quoted(name) + " sets what an earlier column sets");
        design.Columns.push_back(option);
    }
    for (size_t line = 2; at < csv.size(); ++line) {
        const std::vector<std::string> fields = ReadRecord(csv, at, unclosedQuote);
        if (unclosedQuote) Fail(path, line, "a \" is not closed");
        // Skipped before the count of values is checked, though it still counts as a line. In a
        // table of one column an empty value is skipped in the same way.
        if (fields.size() == 1 && fields.front().empty()) continue;  // a blank line
        if (fields.size() != header.size())
            Fail(path, line,
                 std::to_string(fields.size()) + " values, not one for each of the " +
                     std::to_string(header.size()) + " columns");
        if (design.Rows.size() == MaxDesignRows)
            Fail(path, line, "more than the " + std::to_string(MaxDesignRows) + " rows a design may have");
        std::vector<OptionValue> row;
        for (size_t field = 0; field < fields.size(); ++field) {
            try {
                // A column that is not there is an empty optional, which equals no index. `row`
                // holds option values only, so its size is the index in Columns of the next one,
                // even with a seed or point in between.
                if (field == seedColumn)
                    design.Seeds.push_back(ParseSeed(fields[field]));
                else if (field == pointColumn)
                    design.Points.push_back(ParsePoint(fields[field]));
                else
                    row.push_back(design.Columns[row.size()]->Parse(fields[field]));
            } catch (const UsageError& error) {
                // The parsers know only the value; the error is thrown again with the file and
                // line added.
                Fail(path, line, error.what());
            }
        }
        // Values that are fine one by one can fail together, so the row is applied to default
        // settings and checked as a whole, while its line is still known.
        WorldParams params;
        for (const OptionValue& value : row) value.Apply(params);
        try {
            CheckPopulation(params);
        } catch (const UsageError& error) {
            Fail(path, line, error.what());
        }
        // Seeds and Points, where their columns exist, have grown by one for this row as well, so
        // SweepPlan::Run can read them by the row's index.
        design.Rows.push_back(std::move(row));
    }
    if (design.Rows.empty())
        Fail(path, 0, "no row after the header: a design needs one run setting at least");
    return design;
}

SweepDesign ReadDesignFile(const std::string& path) {
    std::string text;
    try {
        text = ReadRegularFile(path, MaxDesignFileSize);
    } catch (const InputFileError& error) {
        Fail(path, 0, "cannot be read: " + std::string(error.what()));
    }
    // A text of just the limit passes; only a longer one is refused.
    if (text.size() > MaxDesignFileSize)
        Fail(path, 0, "larger than the " + std::to_string(MaxDesignFileSize) + " bytes a design may hold");
    return ParseDesign(path, std::move(text));
}

// Quotes only what needs it: a"b is written as "a""b", which ReadRecord turns back into a"b. Line
// ends are quoted too, since they would otherwise end the record.
void WriteCsvField(std::ostream& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out << text;
        return;
    }
    out << '"';
    for (char c : text) out << (c == '"' ? "\"\"" : std::string(1, c));
    out << '"';
}

}  // namespace groupsim::runs
