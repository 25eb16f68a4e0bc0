#pragma once

#include <string>
#include <vector>

namespace groupsim::cli {

// groupsim-cli merge: the arguments after "merge"; returns the exit status.
int MergeCommand(const std::vector<std::string>& args);

std::string MergeUsageText();

}  // namespace groupsim::cli
