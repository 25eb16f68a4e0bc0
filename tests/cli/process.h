#pragma once

// Running groupsim-cli as a process, as a user runs it.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace groupsim::testing {

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "groupsim-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& Path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

    // The files in it, apart from the captured output of CliRun.
    std::vector<fs::path> Files() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(path_))
            if (entry.path().filename() != ".stdout" && entry.path().filename() != ".stderr")
                files.push_back(entry.path());
        return files;
    }

private:
    fs::path path_;
};

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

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
// `redirection` (a shell's, such as ">&-") replaces that of standard output.
inline CliResult CliRun(const std::vector<std::string>& args, const TempDir& dir,
                        const std::string& redirection = "") {
    std::string command = CliCommand();
    for (const auto& arg : args) command += " " + ShellQuoted(arg);
    command += " " + (redirection.empty() ? ">" + ShellQuoted(dir / ".stdout") : redirection) + " 2>" +
               ShellQuoted(dir / ".stderr");
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir / ".stdout"),
            ReadFile(dir / ".stderr")};
}

}  // namespace groupsim::testing
