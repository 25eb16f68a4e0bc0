/*
 * Checks that a line of text splits into the words a shell would make of it, and that ShellQuoted
 * is the inverse of that split, so that a quoted text can be pasted and read back.
 */
#include "cli/shell_words.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "runs/options/model_options.h"

namespace groupsim::cli {
namespace {

TEST(ShellWords, QuotingAsAShellDoes) {
    EXPECT_EQ(SplitShellWords(R"(--impact "d,R U"  'a "b' c\ d "e\"f\g" x""y)"),
              (std::vector<std::string>{"--impact", "d,R U", "a \"b", "c d", "e\"f\\g", "xy"}));
    // An unclosed quote of either kind throws rather than giving a partial word.
    EXPECT_THROW(SplitShellWords("--impact \"d"), std::invalid_argument);
    EXPECT_THROW(SplitShellWords("$'a"), std::invalid_argument);
    // A # opens a comment only at the start of a word, so d#e stays whole. The comment keeps its
    // later quotes and # as written.
    const ShellLine line = SplitShellLine(R"(a $'b\nc\x1b\'\\' d#e # f 'g' # h)");
    EXPECT_EQ(line.Words, (std::vector<std::string>{"a", "b\nc\x1b'\\", "d#e"}));
    EXPECT_EQ(line.Comment, " f 'g' # h");
}

// Quoted for a shell, any text is one line that splits back into that text.
TEST(ShellWords, QuotedTextsSplitBackWhole) {
    for (const std::string text :
         {"plain", "it's", "a b", "#", "new\nline", "esc\x1b[2J", "tab\t'\\\"", "\xff\xc3", "caf\xc3\xa9"}) {
        const std::string quoted = runs::ShellQuoted(text);
        EXPECT_EQ(quoted.find_first_of("\n\x1b"), std::string::npos) << quoted;
        EXPECT_EQ(SplitShellWords("x " + quoted + " # note"), (std::vector<std::string>{"x", text}))
            << quoted;
    }
}

}  // namespace
}  // namespace groupsim::cli
