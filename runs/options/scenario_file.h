#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "model/scenario.h"

namespace groupsim::runs {

// Far more than the largest scenario needs, and small enough that no nesting
// of dotted keys it can spell exhausts the TOML parser's stack.
inline constexpr size_t MaxScenarioFileSize = size_t(16) * 1024;

// The scenario of the TOML file at `path`, which must be a regular file, with
// its path and the SHA-256 of its content. Any fault is a UsageError of one
// line naming the file and, where they are known, the key and the line.
Scenario ReadScenarioFile(const std::string& path);

// The scenario that `text` describes, read as the file called `fileName`:
// the name its errors show and, without directory and extension, the
// scenario's name when the text gives none. Throws nothing but UsageError
// (and std::bad_alloc), whatever the text.
Scenario ParseScenario(std::string_view text, const std::string& fileName);

// The scenario of a TOML table that a program wrote for its user from
// their own values: errors name the key but no line, and a scenario without
// a name is called "scenario".
Scenario ParseScenarioTable(std::string_view text);

}  // namespace groupsim::runs
