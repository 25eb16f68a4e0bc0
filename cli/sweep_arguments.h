#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sweep_options.h"

namespace groupsim::cli {

// The scenario that a --scenario value names, for a reader of a sweep that
// must not open the files its input names.
using KnownScenario = std::function<Scenario(const std::string& path)>;

// Parses the arguments after "sweep". Throws UsageError. With `known`, the
// scenario files are not read: `known` gives them.
runs::SweepOptions ParseSweepOptions(const std::vector<std::string>& args, const KnownScenario& known = {});

// Refuses a --runs selection with runs beyond a sweep of `planSize` runs.
void CheckRunsInPlan(const runs::RunSelection& runs, uint64_t planSize);

std::string SweepUsageText();

}  // namespace groupsim::cli
