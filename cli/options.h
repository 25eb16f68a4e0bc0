#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/parameters.h"
#include "runs/options/model_options.h"
#include "runs/options/usage_error.h"
#include "runs/records/animation_output.h"
#include "runs/records/run_outputs.h"
#include "runs/request/run_arguments.h"

namespace groupsim::cli {

// The model options and the seed (see RunArguments), and the outputs.
struct Options : runs::RunArguments {
    // By runs::RunOutputKind; empty for an output not asked for.
    std::array<std::string, runs::RunOutputCount> OutputFiles;
    int FrameDelayMs = GroupsimDefaultFrameDelayMs;
    int CellPixels = GroupsimPanelCellPixels;  // the map's, in --map-png and --animation
    int Palette = GroupsimPanelPalette;        // of --map-png, --chart-png and --animation
    int WorldEvery = 1;                        // --worlds: the world after every WorldEvery-th round
    bool Help = false;
    bool Version = false;

    const std::string& OutputPath(runs::RunOutputKind kind) const { return OutputFiles[size_t(kind)]; }
    bool Writes(runs::RunOutputKind kind) const { return !OutputPath(kind).empty(); }
};

Options ParseOptions(const std::vector<std::string>& args);

std::string UsageText();

// `text` broken at spaces into lines of at most `width` characters, each
// but the first led by `indent` spaces; the first continues after `lead`.
std::string Wrapped(std::string lead, std::string_view text, size_t indent, size_t width = 82);

}  // namespace groupsim::cli
