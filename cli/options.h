#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/parameters.h"
#include "runs/animation_output.h"
#include "runs/model_options.h"
#include "runs/usage_error.h"

namespace groupsim::cli {

struct Options {
    runs::GivenModel Model;
    std::optional<uint32_t> Seed;
    std::string CountsFile;
    std::string MapPngFile;
    std::string ChartPngFile;
    std::string MetricsFile;
    std::string WorldCsvFile;
    std::string AnimationFile;
    int FrameDelayMs = GroupsimDefaultFrameDelayMs;
    bool Help = false;
    bool Version = false;
};

Options ParseOptions(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace groupsim::cli
