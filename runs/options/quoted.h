#pragma once

#include <string>
#include <string_view>

namespace groupsim::runs {

// `text` in double quotes for a one-line message: control bytes, quotes,
// backslashes and bytes that are not UTF-8 escaped (\n, \", \x1b ...), and
// anything past `maxCharacters` characters cut off and marked with "…".
std::string Quoted(std::string_view text, size_t maxCharacters = 80);

// `text` whole and unquoted, with only what is not printable escaped: for
// messages of other programs that may echo control characters.
std::string Printable(std::string_view text);

}  // namespace groupsim::runs
