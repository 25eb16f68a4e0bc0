#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "parameters.h"

namespace groupsim::cli {

struct Options {
    WorldParams Params;
    std::optional<uint32_t> Seed;
    std::string CountsFile;
    std::string MapPngFile;
    std::string ChartPngFile;
    bool Help = false;
    bool Version = false;
};

// A command line that cannot be run; the message names the option and what it accepts.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Options ParseOptions(const std::vector<std::string>& args);

// The options that reproduce a run of `params` with `seed`, quoted for a shell.
std::string ReproducingArguments(const WorldParams& params, uint32_t seed);

std::string UsageText();

}  // namespace groupsim::cli
