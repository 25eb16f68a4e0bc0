#pragma once

#include <cstdint>
#include <optional>

#include "runs/argument_scanner.h"
#include "runs/model_options.h"

namespace groupsim::runs {

// The options that make one run, which every program that runs one reads
// alike: the model options and the seed.
struct RunArguments {
    GivenModel Model;
    std::optional<uint32_t> Seed;

    // Reads the scanner's current option if it is one of these; false for any other.
    bool Take(ArgumentScanner& scanner);
};

}  // namespace groupsim::runs
