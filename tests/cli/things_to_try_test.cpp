// The "Things to try" of docs/model.md, run as a reader runs them: each
// command after a line "<!-- try: NAME -->" runs, the excerpt of its output
// that the document shows must be there, and the test of NAME checks what
// the text says the command shows.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/shell_words.h"
#include "tests/support/process.h"

namespace groupsim::testing {
namespace {

struct Try {
    std::string Command;
    // Lines shown of the command's output; a line cut with "…" stands for every line it begins.
    std::vector<std::string> Excerpt;
};

std::map<std::string, Try> TriesInDocument() {
    const std::vector<std::string> lines = Lines(ReadFile(GROUPSIM_MODEL_DOC));
    std::map<std::string, Try> tries;
    constexpr std::string_view marker = "<!-- try: ";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].starts_with(marker)) continue;
        Try& entry = tries[lines[i].substr(marker.size(), lines[i].size() - marker.size() - 4)];
        // The command's block, its lines joined where they end in a backslash.
        size_t line = i + 2;
        if (i + 1 == lines.size() || lines[i + 1] != "```sh") continue;
        for (; line < lines.size() && lines[line] != "```"; ++line) {
            std::string part = lines[line];
            if (part.ends_with('\\')) part.back() = ' ';
            entry.Command += part;
        }
        // The excerpt: the next block before the next command or heading.
        for (++line; line < lines.size() && !lines[line].starts_with(marker) && !lines[line].starts_with('#');
             ++line) {
            if (lines[line] != "```") continue;
            while (++line < lines.size() && lines[line] != "```") entry.Excerpt.push_back(lines[line]);
            break;
        }
    }
    return tries;
}

const std::map<std::string, Try>& Tries() {
    static const std::map<std::string, Try> tries = TriesInDocument();
    return tries;
}

bool Shows(const std::vector<std::string>& output, const std::string& shown) {
    const size_t cut = shown.find("…");
    const std::string start = shown.substr(0, cut);
    for (const std::string& line : output)
        if (cut == std::string::npos ? line == shown : line.starts_with(start)) return true;
    return false;
}

// Runs the command of `name` and checks that its output holds the excerpt; returns the output's lines.
std::vector<std::string> RunTry(const std::string& name) {
    const auto found = Tries().find(name);
    if (found == Tries().end()) {
        ADD_FAILURE() << "docs/model.md has no thing to try called " << name;
        return {};
    }
    std::vector<std::string> words = cli::SplitShellWords(found->second.Command);
    EXPECT_FALSE(words.empty());
    if (words.empty()) return {};
    EXPECT_EQ(words[0], "build/groupsim-cli");
    TempDir dir;
    const CliResult result = CliRun({words.begin() + 1, words.end()}, dir);
    EXPECT_EQ(result.Status, 0) << found->second.Command << '\n' << result.Err;
    std::vector<std::string> output = Lines(result.Out);
    for (const std::string& shown : found->second.Excerpt)
        EXPECT_TRUE(Shows(output, shown)) << name << " does not show: " << shown;
    return output;
}

// A CSV table as the program writes it: a comment line, a header, rows.
class Csv {
public:
    explicit Csv(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            if (line.starts_with('#')) continue;
            std::vector<std::string> fields;
            std::istringstream in(line);
            for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
            if (line.ends_with(',')) fields.emplace_back();
            if (header_.empty())
                header_ = fields;
            else
                rows_.push_back(fields);
        }
    }
    size_t Size() const { return rows_.size(); }
    std::string At(size_t row, const std::string& column) const {
        for (size_t c = 0; c < header_.size(); ++c)
            if (header_[c] == column) return rows_.at(row).at(c);
        ADD_FAILURE() << "no column " << column;
        return "";
    }
    double Number(size_t row, const std::string& column) const { return std::stod(At(row, column)); }
    const std::vector<std::string>& Row(size_t row) const { return rows_.at(row); }

private:
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
};

TEST(ThingsToTry, EveryOneIsRunBelow) {
    std::set<std::string> names;
    for (const auto& [name, entry] : Tries()) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"consensus", "two camps", "moving without room", "moving"}));
}

TEST(ThingsToTry, ConsensusAppearsBelowAThreshold) {
    const Csv runs(RunTry("consensus"));
    ASSERT_EQ(runs.Size(), 25u);
    std::map<std::string, int> consensus, total;
    for (size_t r = 0; r < runs.Size(); ++r) {
        const std::string threshold = runs.At(r, "threshold");
        ++total[threshold];
        if (runs.At(r, "change_stop") == "consensus") {
            ++consensus[threshold];
            EXPECT_EQ(runs.At(r, "group_1"), "2500") << "run " << r;
        } else {
            EXPECT_EQ(runs.At(r, "change_stop"), "no-change") << "run " << r;
        }
    }
    EXPECT_EQ(total,
              (std::map<std::string, int>{{"0.1", 5}, {"0.15", 5}, {"0.2", 5}, {"0.25", 5}, {"0.3", 5}}));
    EXPECT_EQ(consensus, (std::map<std::string, int>{{"0.1", 4}, {"0.15", 3}}));
}

TEST(ThingsToTry, TwoCampsRemain) {
    const Csv rounds(RunTry("two camps"));
    ASSERT_GE(rounds.Size(), 2u);
    const size_t last = rounds.Size() - 1;
    EXPECT_EQ(rounds.At(last, "clusters_1"), "1");
    EXPECT_EQ(rounds.At(last, "clusters_2"), "1");
    EXPECT_EQ(rounds.At(last, "clusters_3"), "0");
    EXPECT_EQ(rounds.Number(last, "largest_1") + rounds.Number(last, "largest_2"), 2500);
    EXPECT_LT(rounds.Number(0, "like_share"), 0.4);
    EXPECT_GT(rounds.Number(last, "like_share"), 0.9);
}

TEST(ThingsToTry, WithoutEmptyCellsNobodyMoves) {
    const Csv rounds(RunTry("moving without room"));
    ASSERT_EQ(rounds.Size(), 3u);
    // Rounds 0, 1 and 2 with the same measures: the fields after phase and round.
    const auto measures = [&](size_t r) {
        return std::vector(rounds.Row(r).begin() + 2, rounds.Row(r).end());
    };
    for (size_t r = 0; r < rounds.Size(); ++r) {
        EXPECT_EQ(rounds.At(r, "round"), std::to_string(r));
        EXPECT_EQ(measures(r), measures(0)) << "round " << r;
    }
}

TEST(ThingsToTry, EmptyCellsLetGroupsSeparate) {
    const Csv rounds(RunTry("moving"));
    ASSERT_GE(rounds.Size(), 2u);
    const size_t last = rounds.Size() - 1;
    EXPECT_LT(rounds.Number(0, "like_share"), 0.3);
    EXPECT_GT(rounds.Number(last, "like_share"), 0.75);
    EXPECT_LT(rounds.Number(last, "interface"), 0.2);
    EXPECT_GT(rounds.Number(0, "clusters_1"), 250);
    EXPECT_LE(rounds.Number(last, "clusters_1"), 5);
    // The groups close to one another separate less than the far one.
    for (const char* group : {"like_share_2", "like_share_3", "like_share_4"}) {
        EXPECT_GT(rounds.Number(last, group), 0.6) << group;
        EXPECT_LT(rounds.Number(last, group), 0.7) << group;
    }
}

}  // namespace
}  // namespace groupsim::testing
