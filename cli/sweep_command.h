#pragma once

#include <string>
#include <vector>

namespace groupsim::cli {

// groupsim-cli sweep: the arguments after "sweep"; returns the exit status.
int SweepCommand(const std::vector<std::string>& args);

}  // namespace groupsim::cli
