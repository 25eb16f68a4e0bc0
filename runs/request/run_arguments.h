#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runs/options/argument_scanner.h"
#include "runs/options/model_options.h"

namespace groupsim::runs {

// The options that make one run, which every program that runs one reads
// alike: the model options and the seed.
struct RunArguments {
    GivenModel Model;
    std::optional<uint32_t> Seed;

    // Reads the scanner's current option if it is one of these; false for any other.
    bool Take(ArgumentScanner& scanner);
};

// A command line of these options alone; UsageError, with the command's
// message, for any other option, a bad value or a world left without agents.
RunArguments ParseRunArguments(const std::vector<std::string>& args);

}  // namespace groupsim::runs
