#pragma once

#include <string>
#include <vector>

namespace groupsim::cli {

// groupsim-cli analyze: the arguments after "analyze"; returns the exit status.
int AnalyzeCommand(const std::vector<std::string>& args);

std::string AnalyzeUsageText();

}  // namespace groupsim::cli
