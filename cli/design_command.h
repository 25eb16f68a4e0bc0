#pragma once

#include <string>
#include <vector>

namespace groupsim::cli {

// groupsim-cli design: the arguments after "design"; returns the exit status.
int DesignCommand(const std::vector<std::string>& args);

std::string DesignUsageText();

}  // namespace groupsim::cli
