#pragma once

#include <string>
#include <string_view>

namespace groupsim::runs {

// The manual page of groupsim-cli with the model options' parts made from
// their rows, in man(7) markup. Each line of `manualTemplate` that is a
// comment naming a part, `.\" @NAME@`, becomes that part: MODEL_SYNOPSIS
// (each option in brackets), SELECTIONS and BEYOND_THE_PANEL (an entry an
// option), RANGED_OPTIONS (those a sweep takes ranges of), RUN_ORDER (the
// order of a sweep's runs) and PLAN_COLUMNS (the columns a plan may name).
// A page names the parts it shows (the window's, only the synopsis).
// Throws std::invalid_argument when a part is named twice or is not one of
// these.
std::string FilledManualPage(std::string_view manualTemplate);

// `text` as a line of running text: backslashes, hyphens that are minus
// signs or start an option, and a leading control character escaped.
std::string RoffText(std::string_view text);

}  // namespace groupsim::runs
