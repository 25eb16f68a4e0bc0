#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runs/sweeps/sweep_options.h"

namespace groupsim::cli {

// The files that a sweep's arguments name, for a reader of a sweep's file
// that must not open the files it names: the scenario of a --scenario value
// and the text of a --plan.
struct KnownInputs {
    std::function<Scenario(const std::string& path)> ScenarioAt;
    std::function<std::string(const std::string& path)> PlanTextAt;
};

// Parses the arguments after "sweep". Throws UsageError. With `known`, the
// files named are not read: `known` gives what they held.
runs::SweepOptions ParseSweepOptions(const std::vector<std::string>& args,
                                     const KnownInputs* known = nullptr);

std::string SweepUsageText();

}  // namespace groupsim::cli
