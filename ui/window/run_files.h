#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "model/parameters.h"
#include "runs/records/run_outputs.h"
#include "ui/drawing/colours.h"
#include "ui/window/live_run.h"

namespace groupsim::ui {

// Writes the file that groupsim-cli's `option` writes, for the run shown
// (over: done or stopped), with the same code and so the same bytes; a
// stopped run's CSV files say where it stopped in their comment line. The
// animation, which takes making the run again, is AnimationSave's. Pictures
// are in `palette`. Throws std::runtime_error naming the file when it cannot.
void SaveRunFile(const LiveRun& run, const WorldParams& params, uint32_t seed, const std::string& option,
                 const std::string& path, PaletteName palette = PaletteName::Panel);

// The name a file of a run is offered under: the condition's caption or the
// scenario file's name, the seed and what the file holds, as in
// "groupsim-4-polarized-seed7-map.png".
std::string SuggestedFileName(const WorldParams& params, uint32_t seed, const runs::RunOutput& output);
// `path`, with `extension` (".png") added unless it ends with it already, in any case.
std::string WithExtension(const std::string& path, const std::string& extension);
// Where the scenario files are for the program in `programFolder`: the
// folder they are installed to beside it, or in a build, the sources'.
std::filesystem::path ScenarioFolder(const std::filesystem::path& programFolder);

}  // namespace groupsim::ui
