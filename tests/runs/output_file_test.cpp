// The output writer over every kind of target a user may name.

#include "runs/files/output_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <future>
#include <iterator>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_files.h"

namespace groupsim::runs {
namespace {

using groupsim::testing::ReadFile;
using groupsim::testing::TempDir;
namespace fs = std::filesystem;

const std::string Data = "run,seed\n0,42\n";

enum class Outcome { Written, RefusedAtOpen, FailedAtFinish, FailedAtCommit };

struct Result {
    Outcome Reached;
    std::string Message;
};

// Opens, writes, finishes and commits, as every command does; `beforeCommit`
// runs between the writing and the commit.
Result WriteThrough(const std::string& path, const std::function<void()>& beforeCommit) {
    std::optional<OutputFile> output;
    try {
        output.emplace("--out", path);
    } catch (const std::runtime_error& error) {
        return {Outcome::RefusedAtOpen, error.what()};
    }
    output->Stream() << Data;
    try {
        output->Finish();
    } catch (const std::runtime_error& error) {
        return {Outcome::FailedAtFinish, error.what()};
    }
    beforeCommit();
    try {
        output->Commit();
    } catch (const std::runtime_error& error) {
        return {Outcome::FailedAtCommit, error.what()};
    }
    return {Outcome::Written, ""};
}

// WriteThrough as the unprivileged user "nobody", for the cases that root's
// privileges would hide: root may write any file whatever its mode, as a
// shell redirection of root does. Empty when the user cannot be changed.
std::optional<Result> WriteThroughAsNobody(const std::string& path) {
    int channel[2];
    if (pipe(channel) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
        const Result result = WriteThrough(path, [] {});
        const std::string report = char('0' + int(result.Reached)) + result.Message;
        _exit(write(channel[1], report.data(), report.size()) == ssize_t(report.size()) ? 0 : 101);
    }
    close(channel[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) report.append(buffer, size_t(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty()) return std::nullopt;
    return Result{Outcome(report[0] - '0'), report.substr(1)};
}

bool IsCharacterDevice(const fs::path& path) { return fs::is_character_file(fs::symlink_status(path)); }

mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// What a case leaves for its check, beside the directory.
struct Scene {
    TempDir dir;
    std::future<std::string> fifoReader;
    int savedStandardOutput = -1;
    int pipeWriteEnd = -1;
};

struct Case {
    const char* Name;
    // Prepares the target and returns the path to write; empty to skip the case.
    std::function<std::string(Scene&)> SetUp;
    Outcome Expected;
    const char* MessagePart;
    std::function<void(Scene&)> Check;
    std::function<void(Scene&)> BeforeCommit = [](Scene&) {};
    bool Unprivileged = false;
};

// A private device node with the numbers of /dev/null (1:3) or /dev/full
// (1:7); empty when this process may not make or use one.
std::string PrivateDevice(Scene& scene, const char* name, unsigned minor) {
    const fs::path node = scene.dir / name;
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) return "";
    const int fd = open(node.c_str(), O_WRONLY);
    if (fd < 0) return "";
    close(fd);
    return node;
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

const Case Cases[] = {
    {"NewFileGetsTheModeOfTheUmask", [](Scene& s) { return (s.dir / "new.csv").string(); }, Outcome::Written,
     "",
     [](Scene& s) {
         const mode_t mask = umask(0);
         umask(mask);
         EXPECT_EQ(ReadFile(s.dir / "new.csv"), Data);
         EXPECT_EQ(ModeOf(s.dir / "new.csv"), 0666 & ~mask);
     }},
    // The file is replaced by a rename: its mode stays, and another hard
    // link to it keeps the old content, as documented.
    {"RegularFileKeepsItsModeAndHardLinksKeepTheOldContent",
     [](Scene& s) {
         WriteFile(s.dir / "runs.csv", "old\n");
         fs::permissions(s.dir / "runs.csv", fs::perms(0640));
         fs::create_hard_link(s.dir / "runs.csv", s.dir / "link.csv");
         return (s.dir / "runs.csv").string();
     },
     Outcome::Written, "",
     [](Scene& s) {
         EXPECT_EQ(ReadFile(s.dir / "runs.csv"), Data);
         EXPECT_EQ(ModeOf(s.dir / "runs.csv"), 0640u);
         EXPECT_EQ(ReadFile(s.dir / "link.csv"), "old\n");
     }},
    {"SymbolicLinkStaysAndItsTargetIsReplaced",
     [](Scene& s) {
         fs::create_directory(s.dir / "real");
         WriteFile(s.dir / "real" / "runs.csv", "old\n");
         fs::create_symlink("real/runs.csv", s.dir / "runs.csv");
         return (s.dir / "runs.csv").string();
     },
     Outcome::Written, "",
     [](Scene& s) {
         EXPECT_TRUE(fs::is_symlink(s.dir / "runs.csv"));
         EXPECT_EQ(ReadFile(s.dir / "real" / "runs.csv"), Data);
     }},
    {"DanglingSymbolicLinkCreatesItsTarget",
     [](Scene& s) {
         fs::create_symlink("made.csv", s.dir / "runs.csv");
         return (s.dir / "runs.csv").string();
     },
     Outcome::Written, "",
     [](Scene& s) {
         EXPECT_TRUE(fs::is_symlink(s.dir / "runs.csv"));
         EXPECT_EQ(ReadFile(s.dir / "made.csv"), Data);
     }},
    {"FifoIsWrittenDirectly",
     [](Scene& s) {
         const fs::path fifo = s.dir / "fifo";
         mkfifo(fifo.c_str(), 0600);
         s.fifoReader = std::async(std::launch::async, [fifo] { return ReadFile(fifo); });
         return fifo.string();
     },
     Outcome::Written, "",
     [](Scene& s) {
         EXPECT_EQ(s.fifoReader.get(), Data);
         EXPECT_TRUE(fs::is_fifo(s.dir / "fifo"));
     }},
    // As /dev/stdout leads to a pipe: through /proc, to no path of its own.
    {"LinkThroughProcToAPipeIsWrittenDirectly",
     [](Scene& s) {
         int ends[2];
         if (pipe(ends) != 0) return std::string();
         s.pipeWriteEnd = ends[1];
         s.fifoReader = std::async(std::launch::async, [read = ends[0]] {
             std::string text;
             char buffer[256];
             for (ssize_t n; (n = ::read(read, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
             close(read);
             return text;
         });
         fs::create_symlink("/proc/self/fd/" + std::to_string(ends[1]), s.dir / "stdout");
         return (s.dir / "stdout").string();
     },
     Outcome::Written, "",
     [](Scene& s) {
         close(s.pipeWriteEnd);
         EXPECT_EQ(s.fifoReader.get(), Data);
         EXPECT_TRUE(fs::is_symlink(s.dir / "stdout"));
     }},
    {"DashIsStandardOutput",
     [](Scene& s) {
         std::fflush(stdout);
         s.savedStandardOutput = dup(STDOUT_FILENO);
         const int file = open((s.dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
         dup2(file, STDOUT_FILENO);
         close(file);
         return std::string("-");
     },
     Outcome::Written, "",
     [](Scene& s) {
         // Standard output is the program's, and stays open for what it writes next.
         const bool stillOpen = write(STDOUT_FILENO, "after\n", 6) == 6;
         dup2(s.savedStandardOutput, STDOUT_FILENO);
         close(s.savedStandardOutput);
         EXPECT_TRUE(stillOpen);
         EXPECT_EQ(ReadFile(s.dir / "stdout"), Data + "after\n");
         EXPECT_FALSE(fs::exists(s.dir / "-"));
     }},
    {"CharacterDeviceIsWrittenDirectly", [](Scene& s) { return PrivateDevice(s, "null", 3); },
     Outcome::Written, "", [](Scene& s) { EXPECT_TRUE(IsCharacterDevice(s.dir / "null")); }},
    {"FullDeviceFailsTheWrite", [](Scene& s) { return PrivateDevice(s, "full", 7); }, Outcome::FailedAtFinish,
     "--out: cannot write \"", [](Scene& s) { EXPECT_TRUE(IsCharacterDevice(s.dir / "full")); }},
    {"ReadOnlyTargetIsRefused",
     [](Scene& s) {
         fs::create_directory(s.dir / "open");
         fs::permissions(s.dir / "open", fs::perms(0777));
         WriteFile(s.dir / "open" / "runs.csv", "old\n");
         fs::permissions(s.dir / "open" / "runs.csv", fs::perms(0444));
         return (s.dir / "open" / "runs.csv").string();
     },
     Outcome::RefusedAtOpen, "runs.csv\": Permission denied",
     [](Scene& s) { EXPECT_EQ(ReadFile(s.dir / "open" / "runs.csv"), "old\n"); }, [](Scene&) {}, true},
    {"UnwritableDirectoryIsRefused",
     [](Scene& s) {
         fs::create_directory(s.dir / "closed");
         fs::permissions(s.dir / "closed", fs::perms(0555));
         return (s.dir / "closed" / "runs.csv").string();
     },
     Outcome::RefusedAtOpen, "--out: cannot create files in the directory of \"",
     [](Scene& s) { EXPECT_TRUE(fs::is_empty(s.dir / "closed")); }, [](Scene&) {}, true},
    {"DirectoryIsRefused", [](Scene& s) { return s.dir.Path().string(); }, Outcome::RefusedAtOpen,
     "\": Is a directory", [](Scene&) {}},
    {"MissingDirectoryIsRefused", [](Scene& s) { return (s.dir / "none" / "runs.csv").string(); },
     Outcome::RefusedAtOpen, "--out: cannot find the directory of \"", [](Scene&) {}},
    // The target turns into a directory while the data is written: the
    // finished data stays in the temporary file that the message names.
    {"FailedRenameKeepsTheData",
     [](Scene& s) {
         WriteFile(s.dir / "runs.csv", "old\n");
         return (s.dir / "runs.csv").string();
     },
     Outcome::FailedAtCommit, "--out: cannot put the finished file in place of \"",
     [](Scene& s) {
         std::vector<fs::path> kept;
         for (const auto& entry : fs::directory_iterator(s.dir.Path()))
             if (entry.path().filename().string().starts_with("runs.csv.tmp-")) kept.push_back(entry.path());
         ASSERT_EQ(kept.size(), 1u);
         EXPECT_EQ(ReadFile(kept[0]), Data);
         fs::remove(kept[0]);
     },
     [](Scene& s) {
         fs::remove(s.dir / "runs.csv");
         fs::create_directory(s.dir / "runs.csv");
     }},
    {"LongestNameIsWritten", [](Scene& s) { return (s.dir / (std::string(251, 'n') + ".csv")).string(); },
     Outcome::Written, "",
     [](Scene& s) { EXPECT_EQ(ReadFile(s.dir / (std::string(251, 'n') + ".csv")), Data); }},
};

class OutputFileTarget : public ::testing::TestWithParam<Case> {};

TEST_P(OutputFileTarget, WritesOrRefusesAsAShellWould) {
    const Case& c = GetParam();
    Scene scene;
    fs::permissions(scene.dir.Path(), fs::perms(0755));
    const std::string path = c.SetUp(scene);
    if (path.empty()) GTEST_SKIP() << "this process may not make or open a device node";

    std::optional<Result> result;
    if (c.Unprivileged && geteuid() == 0) {
        result = WriteThroughAsNobody(path);
        if (!result) GTEST_SKIP() << "cannot run as the user nobody to see what root's privileges hide";
    } else {
        result = WriteThrough(path, [&] { c.BeforeCommit(scene); });
    }
    EXPECT_EQ(result->Reached, c.Expected) << result->Message;
    if (c.Expected != Outcome::Written) {
        EXPECT_NE(result->Message.find(c.MessagePart), std::string::npos) << result->Message;
    }
    c.Check(scene);
    for (const auto& entry : fs::recursive_directory_iterator(scene.dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Targets, OutputFileTarget, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

size_t OpenDescriptors() {
    return size_t(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

using Outputs = std::vector<std::unique_ptr<OutputFile>>;

std::string OutputName(int number) { return "out" + std::to_string(number) + ".csv"; }

// Opens outputs out0.csv, out1.csv, ... in `dir` until `count` are open or
// one is refused; returns the refusal.
std::string OpenOutputs(const TempDir& dir, Outputs& outputs, int count) {
    for (int i = int(outputs.size()); i < count; ++i) {
        try {
            outputs.push_back(std::make_unique<OutputFile>("--out", (dir / OutputName(i)).string()));
        } catch (const std::runtime_error& error) {
            return error.what();
        }
    }
    return "";
}

// Writes each output its own name, then finishes and commits it.
void WriteNames(Outputs& outputs, int first) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        outputs[i]->Stream() << OutputName(first + int(i));
        outputs[i]->Finish();
        outputs[i]->Commit();
    }
}

// Whether `dir` holds out0.csv .. out<count - 1>.csv, each with its name, and nothing else.
bool HoldsNamedOutputs(const TempDir& dir, int count) {
    if (dir.Files().size() != size_t(count)) return false;
    for (int i = 0; i < count; ++i)
        if (ReadFile(dir / OutputName(i)) != OutputName(i)) return false;
    return true;
}

// The signal handler keeps the temporary files of a bounded number of
// outputs at once: one more is refused before its file is made, and every
// slot comes back when its output is dropped.
TEST(OutputFileTemporaries, BeyondWhatTheSignalHandlerKeepsAreRefusedBeforeAnyFile) {
    TempDir dir;
    const size_t descriptors = OpenDescriptors();
    Outputs outputs;
    const std::string refusal = OpenOutputs(dir, outputs, 100000);
    EXPECT_TRUE(refusal.starts_with("--out: cannot create a temporary file beside \"")) << refusal;
    EXPECT_TRUE(refusal.ends_with(" outputs are open at once")) << refusal;
    EXPECT_EQ(dir.Files().size(), outputs.size());
    EXPECT_EQ(OpenDescriptors(), descriptors + outputs.size());

    const int most = int(outputs.size());
    outputs.clear();
    EXPECT_TRUE(dir.Files().empty());
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(OpenOutputs(dir, outputs, most), "");
    WriteNames(outputs, 0);
    EXPECT_TRUE(HoldsNamedOutputs(dir, most));
}

// Left to the front end's own signal handlers, outputs take no slot in the
// handler's table, and any number may be open at once.
TEST(OutputFileTemporariesDeathTest, WithoutSignalHandlersAnyNumberAreOpenAtOnce) {
    TempDir dir;
    EXPECT_EXIT(
        {
            LeaveSignalHandlers();
            Outputs outputs;
            const std::string refusal = OpenOutputs(dir, outputs, 500);
            if (!refusal.empty()) {
                std::fprintf(stderr, "%s\n", refusal.c_str());
                std::exit(1);
            }
            WriteNames(outputs, 0);
            outputs.clear();
            std::exit(HoldsNamedOutputs(dir, 500) ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

// Threads that each hold a few outputs open at the same time: every output
// leaves its file, and no temporary file stays.
TEST(OutputFileTemporaries, ThreadsWritingAtOnceEachLeaveTheirFile) {
    constexpr int Threads = 12;
    constexpr int PerThread = 3;
    TempDir dir;
    std::latch allOpen(Threads);
    std::vector<std::string> failures(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            Outputs outputs;
            for (int i = 0; i < PerThread && failures[t].empty(); ++i) {
                try {
                    outputs.push_back(std::make_unique<OutputFile>(
                        "--out", (dir / OutputName(t * PerThread + i)).string()));
                } catch (const std::exception& error) {
                    failures[t] = error.what();
                }
            }
            allOpen.arrive_and_wait();
            try {
                WriteNames(outputs, t * PerThread);
            } catch (const std::exception& error) {
                failures[t] = error.what();
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (const std::string& failure : failures) EXPECT_EQ(failure, "");
    EXPECT_TRUE(HoldsNamedOutputs(dir, Threads * PerThread));
}

}  // namespace
}  // namespace groupsim::runs
