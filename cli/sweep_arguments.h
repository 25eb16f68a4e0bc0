#pragma once

#include <string>
#include <vector>

#include "sweep_options.h"

namespace groupsim::cli {

// Parses the arguments after "sweep". Throws UsageError.
runs::SweepOptions ParseSweepOptions(const std::vector<std::string>& args);

std::string SweepUsageText();

}  // namespace groupsim::cli
