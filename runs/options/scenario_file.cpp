/*
 * Turns the text of a TOML document, from a file or from a table that a program wrote, into a
 * Scenario, and any fault into a one-line UsageError. The size is checked before a ScenarioReader
 * sees the text. The reader parses the document, rejects unknown keys and then takes the values;
 * the shares must come before the distances, because the number of shares fixes the size of the
 * matrix. The reader holds only a view of the text and goes back to it for minus signs, so the
 * text must outlive the reader.
 */
#include "runs/options/scenario_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "model/portable.h"
#include "runs/files/input_file.h"
#include "runs/files/sha256.h"
#include "runs/options/quoted.h"
#include "runs/options/toml_parser.h"
#include "runs/options/usage_error.h"

namespace groupsim::runs {
namespace {

// The message in ReadShares spells out 2 to 10 groups, so a change of the limits must be made
// there too.
constexpr size_t MinGroups = 2;
constexpr int64_t MaxShare = 100;
constexpr int64_t MaxDistance = 1000;
// A new key needs an entry here, a mention in the message of RejectUnknownKeys and a step in Read
// that takes its value.
constexpr std::string_view Keys[] = {"name", "shares", "distance", "empty"};

// `origin` names the text: the file, or the table. Line 0: the line is not known.
[[noreturn]] void Fail(const std::string& origin, uint32_t line, std::string_view field,
                       std::string_view what) {
    std::string message = origin;
    if (line > 0) message += ", line " + std::to_string(line);
    message += ": ";
    if (!field.empty()) message += std::string(field) + ": ";
    throw UsageError(message + std::string(what));
}

std::string_view TypeName(toml::node_type type) {
    switch (type) {
        case toml::node_type::table:
            return "a table";
        case toml::node_type::array:
            return "an array";
        case toml::node_type::string:
            return "a string";
        case toml::node_type::integer:
            return "an integer";
        case toml::node_type::floating_point:
            return "a decimal number";
        case toml::node_type::boolean:
            return "a boolean";
        // toml++ has separate types for a date, a time and both together; one wording serves them
        // all.
        default:
            return "a date or time";
    }
}

// For shares = 40 this gives "an integer, not an array of whole percents".
std::string Mismatch(const toml::node& node, std::string_view expected) {
    return std::string(TypeName(node.type())) + ", not " + std::string(expected);
}

// Why `name` cannot name a scenario, or nothing. The name goes into CSV rows
// and comment lines that are read line by line, and into quoted fields; a
// CSV reader told to skip comments, as the documents read the rows, would cut
// a row at a #.
std::string NameProblem(std::string_view name) {
    // An empty name would pass the next test, so it is caught here.
    if (name.empty()) return "a name may not be empty";
    // Printable changes a text only where it escapes a byte, so a result that differs from the
    // name reveals a control character or broken UTF-8, while é passes. It leaves quotes and
    // backslashes alone, hence the separate search.
    if (Printable(name) != name || name.find_first_of("\"\\#") != std::string_view::npos)
        return "a name is one line of printable text, without quotes, backslashes or #";
    return "";
}

// The string is built up to the returned end, without relying on a terminating zero.
std::string NumberText(double value) {
    char buffer[32];
    char* end = ShortestToChars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// Reads a scenario from a TOML document, keeping the document's text for
// what its values lose: the minus sign of a zero.
class ScenarioReader {
public:
    // A table's lines are the writer's, not the user's: its errors name none.
    ScenarioReader(std::string_view text, std::string origin, std::string defaultName, bool showLines)
        : text_(text),
          origin_(std::move(origin)),
          defaultName_(std::move(defaultName)),
          showLines_(showLines) {
        // toml++ counts columns from after a byte order mark.
        lineStarts_.push_back(text.starts_with("\xef\xbb\xbf") ? 3 : 0);
        // Entry n - 1 becomes the offset where line n starts, as ByteAt expects: "a\nbc\n" gives
        // 0, 2 and 5, the last being the end of the text.
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') lineStarts_.push_back(i + 1);
    }

    Scenario Read() const {
        // The steps below work on references into this table, so it must live until the last value
        // is copied out.
        const toml::table document = Parse();
        RejectUnknownKeys(document);
        Scenario scenario;
        scenario.Name = ReadName(document);
        ReadShares(Required(document, "shares", "give each group's whole percent, e.g. [40, 20, 40]"),
                   scenario);
        ReadDistances(Required(document, "distance", "give one row of distances for each group"), scenario);
        // The key is optional; without it Empty keeps the value a new Scenario has. A given value
        // passes the same checks as an entry of the matrix.
        if (const toml::node* empty = document.get("empty")) scenario.Empty = ReadDistance(*empty, "empty");
        // Checked last, so that a fault in the text is named first.
        if (!document.get("name")) CheckDefaultName();
        return scenario;
    }

private:
    // A file called a#b.toml is refused here unless its text has a name key. The name comes from
    // outside the text, so there is no line to give.
    void CheckDefaultName() const {
        if (const std::string problem = NameProblem(defaultName_); !problem.empty())
            Fail(0, "name",
                 "the file's name gives the scenario the name " + Quoted(defaultName_) + ", but " + problem +
                     "; give the scenario a name key");
    }

    // The line is that of the node passed in, so passing the entry rather than its array points to
    // the right line when an array spans several.
    [[noreturn]] void FailAt(const toml::node& node, std::string_view field, std::string_view what) const {
        Fail(node.source().begin.line, field, what);
    }

    // Turns the parser's exception into a UsageError, so that callers have one type to catch. A
    // key given twice also ends here.
    toml::table Parse() const {
        try {
            return toml::parse(text_);
        } catch (const toml::parse_error& error) {
            // toml++ echoes some of the text as it stands, control characters too.
            Fail(error.source().begin.line, "", Printable(error.description()));
        }
    }

    // Looking at the top level is enough: none of the four keys accepts a table, so nested keys
    // fail at the type checks.
    void RejectUnknownKeys(const toml::table& document) const {
        for (const auto& [key, node] : document)
            if (std::find(std::begin(Keys), std::end(Keys), key.str()) == std::end(Keys))
                Fail(key.source().begin.line, Quoted(key.str()),
                     "unknown key; the keys are name, shares, distance and empty");
    }

    const toml::node& Required(const toml::table& document, std::string_view key,
                               std::string_view hint) const {
        if (const toml::node* node = document.get(key)) return *node;
        Fail(0, key, "missing; " + std::string(hint));
    }

    // A name of the wrong type is a fault, not a reason to fall back on the default. The default
    // is returned unchecked, as Read tests it at the end.
    std::string ReadName(const toml::table& document) const {
        const toml::node* name = document.get("name");
        if (!name) return defaultName_;
        const auto* text = name->as_string();
        if (!text) FailAt(*name, "name", Mismatch(*name, "a string"));
        if (const std::string problem = NameProblem(text->get()); !problem.empty())
            FailAt(*name, "name", problem);
        return text->get();
    }

    void ReadShares(const toml::node& node, Scenario& scenario) const {
        const toml::array& shares = ArrayOf(node, "shares", "an array of whole percents");
        // Must come before the loop, which uses the entry's number as an index into Shares.
        if (shares.size() < MinGroups || shares.size() > size_t(MaxGroups))
            FailAt(node, "shares",
                   "the number of shares is " + std::to_string(shares.size()) +
                       "; give one for each of 2 to 10 groups");
        int sum = 0;
        for (size_t g = 0; g < shares.size(); ++g) {
            const std::string field = "shares, entry " + std::to_string(g + 1);
            // toml++ keeps 40.0 as a decimal number, so it is refused although its value is whole.
            const auto* share = shares[g].as_integer();
            if (!share) FailAt(shares[g], field, Mismatch(shares[g], "a whole percent"));
            // The range check must precede the cast, since a TOML integer can be too large for an
            // int.
            CheckWholeNumber(shares[g], field, share->get(), MaxShare);
            scenario.Shares[g] = int(share->get());
            sum += scenario.Shares[g];
        }
        // [40, 20, 40] passes and so does [100, 0], as a share may be zero; [33, 33, 33] fails
        // with a sum of 99.
        if (sum != 100) FailAt(node, "shares", "the shares sum to " + std::to_string(sum) + ", not 100");
        scenario.GroupCount = int(shares.size());
    }

    // Relies on the GroupCount that ReadShares has set. Distance[i][j] and Distance[j][i] are read
    // independently and may differ, and the diagonal may hold any distance in range.
    void ReadDistances(const toml::node& node, Scenario& scenario) const {
        const size_t groups = size_t(scenario.GroupCount);
        const toml::array& rows = ArrayOf(node, "distance", "an array of rows");
        if (rows.size() != groups)
            FailAt(node, "distance",
                   "the number of rows is " + std::to_string(rows.size()) + ", not one for each of the " +
                       std::to_string(groups) + " groups");
        for (size_t i = 0; i < groups; ++i) {
            const std::string field = "distance, row " + std::to_string(i + 1);
            const toml::array& row = ArrayOf(rows[i], field, "an array of distances");
            // Checked for each row before its values are read, so that row[j] stays inside the
            // array.
            if (row.size() != groups)
                FailAt(rows[i], field,
                       "the number of values is " + std::to_string(row.size()) +
                           ", not one for each of the " + std::to_string(groups) +
                           " groups; the matrix is square");
            for (size_t j = 0; j < groups; ++j)
                scenario.Distance[i][j] = ReadDistance(row[j], field + ", column " + std::to_string(j + 1));
        }
    }

    const toml::array& ArrayOf(const toml::node& node, std::string_view field,
                               std::string_view expected) const {
        if (const toml::array* array = node.as_array()) return *array;
        FailAt(node, field, Mismatch(node, expected));
    }

    // An integer or a decimal number from 0 to 1000.
    double ReadDistance(const toml::node& node, std::string_view field) const {
        // 7 and 7.0 give the same distance; whole numbers up to 1000 are exact in a double.
        if (const auto* integer = node.as_integer()) {
            CheckWholeNumber(node, field, integer->get(), MaxDistance);
            return double(integer->get());
        }
        if (const auto* decimal = node.as_floating_point()) {
            const double value = decimal->get();
            // Written so that nan fails too.
            if (!(value >= 0.0 && value <= double(MaxDistance)))
                FailAt(node, field, NumberText(value) + " is outside 0.." + std::to_string(MaxDistance));
            // -0.0 >= 0.0 is true, so the range test lets a negative zero through.
            RejectMinusSign(node, field);
            return value;
        }
        FailAt(node, field, Mismatch(node, "a number"));
    }

    // Negative numbers fail the range test first, so a minus sign found afterwards can only belong
    // to a zero.
    void CheckWholeNumber(const toml::node& node, std::string_view field, int64_t value, int64_t max) const {
        if (value < 0 || value > max)
            FailAt(node, field, std::to_string(value) + " is outside 0.." + std::to_string(max));
        RejectMinusSign(node, field);
    }

    // A zero in range may still have been written -0 or -0.0.
    void RejectMinusSign(const toml::node& node, std::string_view field) const {
        // Relies on the position of a number starting at its sign.
        if (ByteAt(node.source().begin) == '-')
            FailAt(node, field, "a zero with a minus sign; write it without");
    }

    // toml++ counts lines and columns from 1, columns in code points.
    char ByteAt(toml::source_position position) const {
        // An unknown position, or one past the last line, gives '\0', which RejectMinusSign takes
        // as no minus sign.
        if (position.line == 0 || position.line > lineStarts_.size()) return '\0';
        size_t offset = lineStarts_[position.line - 1];
        // Each step takes one byte and then its UTF-8 continuation bytes, so that one column is
        // one code point: after a leading é, two bytes long, column 2 is at offset 2.
        for (uint32_t column = 1; column < position.column && offset < text_.size(); ++column) {
            ++offset;
            while (offset < text_.size() && (uint8_t(text_[offset]) & 0xc0) == 0x80) ++offset;
        }
        return offset < text_.size() ? text_[offset] : '\0';
    }

    // Drops the line for a table by passing 0. The member hides the free function of the same
    // name, so the call needs its qualifier.
    [[noreturn]] void Fail(uint32_t line, std::string_view field, std::string_view what) const {
        runs::Fail(origin_, showLines_ ? line : 0, field, what);
    }

    std::string_view text_;
    std::string origin_;
    std::string defaultName_;
    bool showLines_;
    std::vector<size_t> lineStarts_;
};

// PATH_MAX replaces Quoted's default cut at 80 characters, so that a long path is still shown in
// full.
std::string FileOrigin(const std::string& path) { return "scenario file " + Quoted(path, PATH_MAX); }

// A table is held to a file's size, for the same reason: the parser's stack.
void CheckSize(std::string_view text, const std::string& origin) {
    // A text of exactly 16384 bytes still passes.
    if (text.size() > MaxScenarioFileSize)
        Fail(origin, 0, "",
             "larger than the " + std::to_string(MaxScenarioFileSize) + " bytes a scenario file may hold");
}

}  // namespace

// The file is read once, and the same text is parsed and hashed, so the digest belongs to the
// content the scenario came from even if the file changes meanwhile.
Scenario ReadScenarioFile(const std::string& path) {
    std::string text;
    try {
        text = ReadRegularFile(path, MaxScenarioFileSize);
    } catch (const InputFileError& error) {
        // Reading faults become UsageErrors too, with the same origin as faults in the text.
        Fail(FileOrigin(path), 0, "", "cannot be read: " + std::string(error.what()));
    }
    Scenario scenario = ParseScenario(text, path);
    // Path and Sha256 are set only here; a scenario parsed from a text or a table keeps their
    // initial values.
    scenario.Path = path;
    scenario.Sha256 = Sha256Hex(text);
    return scenario;
}

// The default name is the stem of the file name: runs/flat.toml gives flat, and a.b.toml gives
// a.b.
Scenario ParseScenario(std::string_view text, const std::string& fileName) {
    CheckSize(text, FileOrigin(fileName));
    return ScenarioReader(text, FileOrigin(fileName), std::filesystem::path(fileName).stem().string(), true)
        .Read();
}

Scenario ParseScenarioTable(std::string_view text) {
    const std::string origin = "the scenario table";
    CheckSize(text, origin);
    // The fixed default name passes NameProblem, so CheckDefaultName, whose message speaks of a
    // file, does not fail for a table.
    return ScenarioReader(text, origin, "scenario", false).Read();
}

}  // namespace groupsim::runs
