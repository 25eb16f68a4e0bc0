#pragma once

// Running groupsim-cli as a process, as a user runs it.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_files.h"

namespace groupsim::testing {

namespace fs = std::filesystem;

struct CliResult {
    int Status;
    std::string Out;
    std::string Err;
};

inline std::string ShellQuoted(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// groupsim-cli as the start of a shell command, behind the emulator that
// runs it when it was built for another processor.
inline std::string CliCommand() { return GROUPSIM_CLI_LAUNCHER + ShellQuoted(GROUPSIM_CLI); }

// Runs groupsim-cli with `args`, its output captured in files of `dir`;
// `redirection` (a shell's, such as ">&-") replaces that of standard output;
// it runs in `workingDir` where one is given.
inline CliResult CliRun(const std::vector<std::string>& args, const TempDir& dir,
                        const std::string& redirection = "", const fs::path& workingDir = {}) {
    std::string command = workingDir.empty() ? "" : "cd " + ShellQuoted(workingDir) + " && ";
    command += CliCommand();
    for (const auto& arg : args) command += " " + ShellQuoted(arg);
    command += " " + (redirection.empty() ? ">" + ShellQuoted(dir / ".stdout") : redirection) + " 2>" +
               ShellQuoted(dir / ".stderr");
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir / ".stdout"),
            ReadFile(dir / ".stderr")};
}

}  // namespace groupsim::testing
