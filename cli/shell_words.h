#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace groupsim::cli {

// A line as a POSIX shell splits it by its quoting alone: blanks separate
// words, '...' and "..." quote, a backslash escapes, $'...' quotes with
// escapes (\n, \t, \xHH ...), and a # that starts a word starts a comment
// that runs to the end. No expansion takes place.
struct ShellLine {
    std::vector<std::string> Words;
    std::string_view Comment;  // after the #; empty when there is none
};

// Throws std::invalid_argument on an unterminated quote.
ShellLine SplitShellLine(std::string_view text);

// The words of SplitShellLine, before any comment.
std::vector<std::string> SplitShellWords(std::string_view text);

}  // namespace groupsim::cli
