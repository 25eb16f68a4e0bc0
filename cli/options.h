#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/parameters.h"
#include "runs/animation_output.h"
#include "runs/model_options.h"
#include "runs/run_arguments.h"
#include "runs/usage_error.h"

namespace groupsim::cli {

// The model options and the seed (see RunArguments), and the outputs.
struct Options : runs::RunArguments {
    std::string CountsFile;
    std::string MapPngFile;
    std::string ChartPngFile;
    std::string MetricsFile;
    std::string WorldCsvFile;
    std::string AnimationFile;
    std::string EventsFile;
    std::string WorldsFile;
    int FrameDelayMs = GroupsimDefaultFrameDelayMs;
    int CellPixels = GroupsimPanelCellPixels;  // the map's, in --map-png and --animation
    int WorldEvery = 1;                        // --worlds: the world after every WorldEvery-th round
    bool Help = false;
    bool Version = false;
};

Options ParseOptions(const std::vector<std::string>& args);

std::string UsageText();

// `text` broken at spaces into lines of at most `width` characters, each
// but the first led by `indent` spaces; the first continues after `lead`.
std::string Wrapped(std::string lead, std::string_view text, size_t indent, size_t width = 82);

}  // namespace groupsim::cli
