#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace groupsim::cli {

// The words a POSIX shell makes of `text` by its quoting alone: blanks
// separate words, '...' and "..." quote, a backslash escapes. No expansion
// takes place. Throws std::invalid_argument on an unterminated quote.
std::vector<std::string> SplitShellWords(std::string_view text);

}  // namespace groupsim::cli
