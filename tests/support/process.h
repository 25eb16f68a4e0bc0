#pragma once

// Running groupsim-cli as a process, as a user runs it.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_files.h"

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

// What the first line of groupsim-cli --version gives after the name: "X.Y.Z".
inline std::string CliVersion(const TempDir& dir) {
    const std::string text = CliRun({"--version"}, dir).Out;  // "groupsim-cli X.Y.Z\n..."
    const size_t start = text.find(' ') + 1;
    return text.substr(start, text.find('\n') - start);
}

// Starts groupsim-cli with every ending signal at its default action (as a
// shell that ran it in the background might not leave them) and no core
// dumps; standard output goes to `standardOutput`, standard error to a file.
// Signals reach a program run under an emulator through the emulator, whose
// own handling is not the program's: what these tests check is the native
// program's.
#define SKIP_UNDER_EMULATION() \
    if (std::string_view(GROUPSIM_CLI_LAUNCHER) != "") GTEST_SKIP() << "groupsim-cli runs under an emulator"

inline pid_t Spawn(
    const std::vector<std::string>& args, const TempDir& dir, int standardOutput,
    const std::function<void()>& inChild = [] {}) {
    const pid_t child = fork();
    if (child != 0) return child;
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2})
        std::signal(signal, SIG_DFL);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    inChild();
    dup2(standardOutput, STDOUT_FILENO);
    const int err = open((dir / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
    std::vector<char*> argv = {const_cast<char*>(GROUPSIM_CLI)};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(GROUPSIM_CLI, argv.data());
    _exit(127);
}

inline int WaitFor(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

}  // namespace groupsim::testing
