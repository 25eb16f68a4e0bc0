#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/initial_world.h"
#include "runs/options/argument_scanner.h"
#include "runs/options/model_options.h"

namespace groupsim::runs {

// The options that make one run, which every program that runs one reads
// alike: the model options, the seed and the initial world.
struct RunArguments {
    GivenModel Model;
    std::optional<uint32_t> Seed;
    // --initial-world's, which Model.Params.OwnWorld points to.
    std::shared_ptr<const InitialWorld> OwnWorld;

    // Reads the scanner's current option if it is one of these; false for any other.
    bool Take(ArgumentScanner& scanner);
};

// A command line of these options alone; UsageError, with the command's
// message, for any other option, a bad value, a world left without agents
// or an initial world that does not fit the model.
RunArguments ParseRunArguments(const std::vector<std::string>& args);

}  // namespace groupsim::runs
