// docs/model.md states the model's numbers in tables marked "checked"; these
// tests read every such table back and compare it with the model, so that the
// document cannot drift from the code.

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/impact_field.h"
#include "model/parameters.h"
#include "model/random_generator.h"
#include "model/run_driver.h"
#include "model/scenario.h"

namespace groupsim {
namespace {

// A parsed table with its cells kept as text, since most checks compare the document's exact
// digits and not just their value.
struct DocTable {
    std::map<std::string, std::string> Params;  // the marker's key=value words
    // Column 0 names the rows; the later columns hold what is checked.
    std::vector<std::string> Header;
    std::vector<std::vector<std::string>> Rows;

    // A missing key is a non-fatal failure and the test runs on with "", which Number then reports
    // as well and std::stoi throws on.
    std::string Param(const std::string& key) const {
        const auto it = Params.find(key);
        if (it != Params.end()) return it->second;
        ADD_FAILURE() << "the table's marker gives no " << key << "=";
        return "";
    }
};

// Splits a table row into trimmed cells without their backquotes: "| a | `b` |" gives "a" and "b".
// The line must start with '|', which is cut off first; the closing '|' adds no cell, because
// nothing follows it. A blank cell becomes "", which the scenario table uses for a pair that does
// not exist.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::istringstream in(line.substr(1));
    for (std::string cell; std::getline(in, cell, '|');) {
        const size_t first = cell.find_first_not_of(' ');
        const size_t last = cell.find_last_not_of(' ');
        cell = first == std::string::npos ? "" : cell.substr(first, last - first + 1);
        if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`')
            cell = cell.substr(1, cell.size() - 2);
        cells.push_back(cell);
    }
    return cells;
}

// The table that follows the line "<!-- checked: NAME key=value ... -->",
// NAME being the marker's words without "=".
std::optional<DocTable> CheckedTable(const std::string& name) {
    // Both ends must match the whole line exactly; a marker with a trailing blank is passed over.
    constexpr std::string_view start = "<!-- checked: ", end = " -->";
    // If the document cannot be opened, the loop never runs and the caller's ASSERT_TRUE(table)
    // fails.
    std::ifstream in(GROUPSIM_MODEL_DOC);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with(start) || !line.ends_with(end)) continue;
        DocTable table;
        std::string markerName;
        // For example "terms ring=3" gives the name "terms" and Params["ring"] = "3"; several
        // plain words, as in "distance format", are joined by one blank.
        std::istringstream words(line.substr(start.size(), line.size() - start.size() - end.size()));
        for (std::string word; words >> word;) {
            if (const size_t equals = word.find('='); equals != std::string::npos)
                table.Params[word.substr(0, equals)] = word.substr(equals + 1);
            else
                markerName += (markerName.empty() ? "" : " ") + word;
        }
        if (markerName != name) continue;
        // The header must be on the very next line; with a blank line between, the table counts as
        // not found.
        if (!std::getline(in, line) || !line.starts_with('|')) return std::nullopt;
        table.Header = Cells(line);
        std::getline(in, line);  // the separator
        while (std::getline(in, line) && line.starts_with('|')) table.Rows.push_back(Cells(line));
        // The rows end at the first line without a leading '|'. There may be none, so tests that
        // loop over the rows themselves check for that first.
        return table;
    }
    return std::nullopt;
}

// The shortest decimal that reads back as `value`: the form the document uses.
std::string Shortest(double value) {
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room. No terminator is written; the returned pointer marks the end.
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The whole text has to be a number: "2.5x" parses as 2.5 but fails because the end is not
// reached. The failure is non-fatal, and text that does not start with a number yields 0.
double Number(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << '"' << text << '"';
    return value;
}

// The number after "= " in a column header such as "d = 2.5".
double HeaderNumber(const std::string& header) {
    // In "d = 2.5" the match is at 2, and skipping its two characters leaves "2.5".
    const size_t equals = header.find("= ");
    EXPECT_NE(equals, std::string::npos) << header;
    return Number(header.substr(equals + 2));
}

const Selection& PanelSelection(std::string_view caption) {
    for (const Selection& selection : Selections())
        if (selection.Caption == caption) return selection;
    // A wrong caption is a mistake in the test, not in the document, hence an exception.
    throw std::logic_error("no selection " + std::string(caption));
}

// Calls check(item, column value, cell) for every value cell of a table whose
// rows are the items of `selection`, each listed once, all of them.
template <class Check>
void ForEachItemValue(const DocTable& table, const Selection& selection, Check check) {
    // An ASSERT here leaves only this function, so the calling test goes on after it.
    std::set<std::string> listed;
    for (const auto& row : table.Rows) {
        // Checked before the cells are paired with the header by column number.
        ASSERT_EQ(row.size(), table.Header.size()) << row[0];
        const int item = ItemIndex(selection, row[0]);
        // A negative index marks an unknown name and must not reach the model functions.
        ASSERT_GE(item, 0) << "not an item of " << selection.Caption << ": " << row[0];
        EXPECT_TRUE(listed.insert(row[0]).second) << row[0] << " listed twice";
        for (size_t column = 1; column < row.size(); ++column) {
            SCOPED_TRACE(row[0] + " at " + table.Header[column]);
            check(item, HeaderNumber(table.Header[column]), row[column]);
        }
    }
    // The names are distinct and each was found in the selection, so equal counts mean no item is
    // missing. A table without rows fails here too.
    EXPECT_EQ(listed.size(), selection.Items.size()) << "every item of " << selection.Caption;
}

TEST(ModelDocument, KernelTableHoldsImpactOfDistance) {
    const std::optional<DocTable> table = CheckedTable("kernels");
    ASSERT_TRUE(table);
    ForEachItemValue(*table, PanelSelection("impact(dist)"),
                     [](int kernel, double d, const std::string& cell) {
                         // Compared as text, so a value shortened to 1.414 in the document fails
                         // even though it is close.
                         EXPECT_EQ(cell, Shortest(ImpactOfDistance(d, kernel)));
                     });
}

TEST(ModelDocument, DecayTableHoldsDistanceDecay) {
    const std::optional<DocTable> table = CheckedTable("decays");
    ASSERT_TRUE(table);
    ForEachItemValue(*table, PanelSelection("Distance Par"),
                     [](int decay, double i, const std::string& cell) {
                         EXPECT_EQ(cell, Shortest(DistanceDecay(int(i), decay)));
                     });
}

// A term as the sums add it to zero: (2 - f) / w with a 64-bit significand, then rounded to double.
TEST(ModelDocument, OneNeighboursContributionIsTheTermOfItsRing) {
    const std::optional<DocTable> table = CheckedTable("terms");
    ASSERT_TRUE(table);
    // Ring and decay are fixed for the whole table by its marker; only kernel and distance vary
    // from cell to cell.
    const int ring = int(Number(table->Param("ring")));
    const int decay = ItemIndex(PanelSelection("Distance Par"), table->Param("decay"));
    ASSERT_GE(decay, 0);
    ForEachItemValue(*table, PanelSelection("impact(dist)"),
                     [&](int kernel, double d, const std::string& cell) {
                         // Both operands are long double so that the difference and the quotient
                         // are rounded to double just once, at the end. With f = 1 and w = 3 the
                         // cell reads 0.3333333333333333.
                         const long double f = ImpactOfDistance(d, kernel);
                         const long double w = DistanceDecay(ring, decay);
                         EXPECT_EQ(cell, Shortest(double((2 - f) / w)));
                     });
}

TEST(ModelDocument, RingsAroundTheCornerInWalkOrder) {
    const std::optional<DocTable> table = CheckedTable("rings");
    ASSERT_TRUE(table);
    const int x = int(Number(table->Param("x"))), y = int(Number(table->Param("y")));
    const std::string world = table->Param("world");
    // std::stoi stops at the 'x', so "50x40" gives width 50 and height 40.
    const int width = std::stoi(world), height = std::stoi(world.substr(world.find('x') + 1));
    // Without rows the loop below would pass having compared nothing.
    ASSERT_FALSE(table->Rows.empty());
    // Only the form "(x, y)" with one blank is recognised; a cell written otherwise is skipped and
    // shows up as missing in the comparison.
    const std::regex cellPattern(R"(\((\d+), (\d+)\))");
    for (const auto& row : table->Rows) {
        std::vector<std::pair<int, int>> listed, walked;
        for (std::sregex_iterator it(row[1].begin(), row[1].end(), cellPattern), end; it != end; ++it)
            listed.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
        for (CellPos c : RingCells(x, y, std::stoi(row[0]), width, height)) walked.emplace_back(c.X, c.Y);
        // Vectors, not sets, so the order of the walk is checked along with the cells.
        EXPECT_EQ(listed, walked) << "ring " << row[0];
    }
}

TEST(ModelDocument, ScenarioTableHoldsTheConditions) {
    const std::optional<DocTable> table = CheckedTable("scenarios");
    ASSERT_TRUE(table);
    const Selection& conditions = PanelSelection("Condition");
    ASSERT_EQ(table->Rows.size(), conditions.Items.size());
    // Group numbers are single digits and count from 1.
    const std::regex pairPattern(R"(D\[(\d)\]\[(\d)\])");
    for (const auto& row : table->Rows) {
        SCOPED_TRACE(row[0]);
        const int condition = ItemIndex(conditions, row[0]);
        ASSERT_GE(condition, 0);
        const Scenario& scenario = BuiltInScenario(condition);
        std::vector<int> shares;
        std::istringstream listed(row[1]);
        // std::stoi skips leading blanks, so the list may be written with or without a space after
        // the comma.
        for (std::string share; std::getline(listed, share, ',');) shares.push_back(std::stoi(share));
        EXPECT_EQ(shares,
                  std::vector<int>(scenario.Shares.begin(), scenario.Shares.begin() + scenario.GroupCount));
        // The text says: symmetric, zero on the diagonal, 1.0 to an empty cell.
        for (int g = 0; g < scenario.GroupCount; ++g) EXPECT_EQ(scenario.Distance[g][g], 0.0);
        EXPECT_EQ(scenario.Empty, 1.0);
        // Columns 0 and 1 hold the condition and its shares; the group pairs start at 2.
        for (size_t column = 2; column < table->Header.size(); ++column) {
            std::smatch pair;
            ASSERT_TRUE(std::regex_match(table->Header[column], pair, pairPattern)) << table->Header[column];
            // The header "D[1][3]" becomes g = 0, h = 2, the indices of the model's matrix.
            const int g = std::stoi(pair[1]) - 1, h = std::stoi(pair[2]) - 1;
            if (row[column].empty()) {
                // A blank is allowed only where the condition lacks the second group. Only h is
                // compared, which fits headers that put the larger number second.
                EXPECT_GE(h, scenario.GroupCount) << table->Header[column] << " left out";
                continue;
            }
            ASSERT_LT(h, scenario.GroupCount) << table->Header[column];
            EXPECT_EQ(row[column], Shortest(scenario.Distance[g][h])) << table->Header[column];
            // The document needs to list a pair only once; its mirror entry is checked here.
            EXPECT_EQ(scenario.Distance[h][g], scenario.Distance[g][h]) << table->Header[column];
        }
    }
}

TEST(ModelDocument, DistancesAsTheReportWritesThem) {
    const std::optional<DocTable> table = CheckedTable("distance format");
    ASSERT_TRUE(table);
    ASSERT_FALSE(table->Rows.empty());
    // The first column is the raw number, the second the text expected for it.
    for (const auto& row : table->Rows) EXPECT_EQ(FormatDistance(Number(row[0])), row[1]) << row[0];
}

TEST(ModelDocument, FirstAgentsOfTheSetUp) {
    const std::optional<DocTable> table = CheckedTable("set-up");
    ASSERT_TRUE(table);
    ASSERT_FALSE(table->Rows.empty());
    World world;
    RandomGenerator random(uint32_t(Number(table->Param("seed"))));
    // The table holds for default parameters and a generator fresh from the seed; a set-up that
    // draws in another order or number would generally move the agents.
    SetUpWorld(world, WorldParams(), random);
    for (const auto& row : table->Rows) {
        // The first cell is the agent's index, so the rows need not be consecutive.
        const TAgent& agent = world.Agents[std::stoi(row[0])];
        EXPECT_EQ((std::vector<std::string>{row[1], row[2], row[3]}),
                  (std::vector<std::string>{std::to_string(agent.X), std::to_string(agent.Y),
                                            std::to_string(agent.Group)}))
            << "agent " << row[0];
    }
}

}  // namespace
}  // namespace groupsim
