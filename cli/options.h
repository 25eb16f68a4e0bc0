#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model_options.h"
#include "parameters.h"
#include "selection_options.h"

namespace groupsim::cli {

// An animation's frame delays: GIF keeps hundredths of a second, in 16 bits.
inline constexpr int DefaultFrameDelayMs = 200;
inline constexpr int FrameDelayStepMs = 10;
inline constexpr int MinFrameDelayMs = 10;
inline constexpr int MaxFrameDelayMs = 655350;

struct Options {
    WorldParams Params;
    std::vector<runs::OptionValue> ModelValues;  // the values given, which Params may point into
    std::optional<uint32_t> Seed;
    std::string CountsFile;
    std::string MapPngFile;
    std::string ChartPngFile;
    std::string MetricsFile;
    std::string WorldCsvFile;
    std::string AnimationFile;
    int FrameDelayMs = DefaultFrameDelayMs;
    bool Help = false;
    bool Version = false;
};

Options ParseOptions(const std::vector<std::string>& args);

// The options that reproduce a run of `params` with `seed`, quoted for a shell.
std::string ReproducingArguments(const WorldParams& params, uint32_t seed);

std::string UsageText();

}  // namespace groupsim::cli
