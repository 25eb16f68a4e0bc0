#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model_options.h"
#include "parameters.h"
#include "run_selection.h"

namespace groupsim::cli {

// The values one model option takes in a sweep, in the order given.
struct SweptValues {
    const ModelOption* Option;
    std::vector<OptionValue> Values;
    bool Given = false;  // on the command line, rather than the panel's model
};

struct SweepOptions {
    // One entry per slot of ModelOptions(), in slot order.
    std::vector<SweptValues> Swept;
    int Replications = 1;
    std::optional<uint32_t> Seed;
    unsigned Jobs = 1;
    std::string OutFile;     // empty: standard output
    std::string RoundsFile;  // empty: none
    RunSelection Runs;       // --shard or --runs
    bool Help = false;
};

// How a sweep's files begin: this, then the arguments that repeat the sweep.
inline constexpr std::string_view SweepCommentStart = "# groupsim-cli sweep ";

// Parses the arguments after "sweep". Throws UsageError.
SweepOptions ParseSweepOptions(const std::vector<std::string>& args);

// The arguments after "sweep" that repeat this sweep with `seed`, quoted for a shell.
std::string ReproducingSweepArguments(const SweepOptions& options, uint32_t seed);

std::string SweepUsageText();

}  // namespace groupsim::cli
