#pragma once

#include <cstdint>
#include <string>

#include "model/parameters.h"
#include "ui/window/live_run.h"

namespace groupsim::ui {

// Writes the file that groupsim-cli's `option` writes, for the run shown
// (over: done or stopped), with the same code and so the same bytes; a
// stopped run's CSV files say where it stopped in their comment line. The
// animation, which takes making the run again, is AnimationSave's. Throws
// std::runtime_error naming the file when it cannot.
void SaveRunFile(const LiveRun& run, const WorldParams& params, uint32_t seed, const std::string& option,
                 const std::string& path);

}  // namespace groupsim::ui
