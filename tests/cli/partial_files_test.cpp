// The files an interrupted sweep keeps, the messages that name them and the
// commands those messages print: each names a file that is there, and each
// command, pasted as it stands, finishes the sweep.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"

namespace groupsim::testing {
namespace {

// Long enough, on one thread, to be stopped after its first rows.
std::vector<std::string> SweepTo(const std::string& out, const std::string& rounds,
                                 const std::string& seed = "11") {
    return {"sweep",       "--condition", "all",         "--threshold",
            "0.1,0.5,2.0", "--play-mode", "change,move", "--replications",
            "12",          "--seed",      seed,          "--quiet",
            "--jobs",      "1",           "--out",       out,
            "--rounds",    rounds};
}

size_t LineCount(const fs::path& file) {
    const std::string text = ReadFile(file);
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// The file in `directory` whose name starts with `prefix`, or an empty path.
fs::path FileStarting(const fs::path& directory, const std::string& prefix) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error))
        if (entry.path().filename().string().starts_with(prefix)) return entry.path();
    return {};
}

// Waits until `files` files in `directory` whose names start with `prefix`
// hold more than `lines` lines each; false after a minute without.
bool WaitForLines(const fs::path& directory, const std::string& prefix, size_t lines, size_t files = 1) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        size_t written = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(directory, error))
            if (entry.path().filename().string().starts_with(prefix) && LineCount(entry.path()) > lines)
                ++written;
        if (written >= files) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// groupsim-cli started in `dir` with `args`.
pid_t StartIn(const TempDir& dir, const std::vector<std::string>& args) {
    const int null = open("/dev/null", O_WRONLY);
    const pid_t child = Spawn(args, dir, null, [&] { (void)!chdir(dir.Path().c_str()); });
    close(null);
    return child;
}

// Sends `signal` to `child` once a file of `directory` starting with
// `prefix` holds a finished row (more than `lines` lines); what the child
// said on standard error, or empty where it did not die of the signal.
std::string StopWhenWritten(pid_t child, const TempDir& dir, const fs::path& directory,
                            const std::string& prefix, int signal = SIGTERM, size_t lines = 2) {
    EXPECT_TRUE(WaitForLines(directory, prefix, lines)) << "no rows in " << prefix;
    kill(child, signal);
    const int status = WaitFor(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "it finished first: " << status;
    return WIFSIGNALED(status) ? ReadFile(dir / ".stderr") : "";
}

// The quoted path after "kept in " in `message`.
std::string KeptFileNamed(const std::string& message) {
    const size_t start = message.find("kept in \"");
    if (start == std::string::npos) return "";
    const size_t from = start + 9;
    return message.substr(from, message.find('"', from) - from);
}

// Runs, in `dir`, the command that `message` prints (from "groupsim-cli
// sweep --resume" to the end of its line, or to an aside in brackets).
CliResult RunPrintedCommand(const std::string& message, const TempDir& dir) {
    const std::string program = "groupsim-cli";
    const size_t start = message.find(program + " sweep --resume ");
    if (start == std::string::npos) return {-1, "", "no command in: " + message};
    std::string command = message.substr(start, message.find('\n', start) - start);
    if (const size_t aside = command.find(" ("); aside != std::string::npos) command.resize(aside);
    const std::string line = "cd " + ShellQuoted(dir.Path()) + " && " + CliCommand() +
                             command.substr(program.size()) + " >" + ShellQuoted(dir / ".stdout") + " 2>" +
                             ShellQuoted(dir / ".stderr");
    const int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir / ".stdout"),
            ReadFile(dir / ".stderr")};
}

std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const fs::path& file : dir.Files()) names.push_back(file.filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class PartialFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        whole_ = std::make_unique<TempDir>();
        ASSERT_EQ(CliRun(SweepTo("whole.csv", "whole.rounds"), *whole_, "", whole_->Path()).Status, 0);
    }
    static void TearDownTestSuite() { whole_.reset(); }

    static std::string Whole(const std::string& extension) {
        return ReadFile(*whole_ / ("whole" + extension));
    }

    // A sweep to r.csv and r.rounds in `dir`, stopped by SIGTERM after its first rows.
    static std::string Interrupted(const TempDir& dir, const std::string& seed = "11") {
        return StopWhenWritten(StartIn(dir, SweepTo("r.csv", "r.rounds", seed)), dir, dir.Path(),
                               "r.csv.tmp-");
    }

    static std::unique_ptr<TempDir> whole_;
};

std::unique_ptr<TempDir> PartialFiles::whole_;

// A new sweep refuses to start where it would keep its files over those of
// an interrupted one, and says how to finish that one; two sweeps at once
// on one --out keep both.
TEST_F(PartialFiles, AnotherSweepsPartialFileIsNeverReplaced) {
    SKIP_UNDER_EMULATION();
    const struct {
        std::vector<std::string> Args;
        std::string Says;
    } cases[] = {
        {SweepTo("r.csv", "r.rounds", "2"),
         "--out: \"r.csv.partial\" holds the finished runs of an interrupted sweep, which this sweep would "
         "replace were it interrupted too; finish that sweep first with: groupsim-cli sweep --resume "
         "'r.csv.partial' (or remove the file)\n"},
        {SweepTo("other.csv", "r.rounds", "2"),
         "--rounds: \"r.rounds.partial\" holds the rounds of an interrupted sweep, which this sweep would "
         "replace were it interrupted too; finish that sweep first with: groupsim-cli sweep --resume "
         "'r.csv.partial' --rounds 'r.rounds' (or remove the file)\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ASSERT_NE(Interrupted(dir), "");
        const std::string kept = ReadFile(dir / "r.csv.partial");
        const std::string keptRounds = ReadFile(dir / "r.rounds.partial");
        const CliResult refused = CliRun(c.Args, dir, "", dir.Path());
        EXPECT_EQ(refused.Status, 2);
        EXPECT_EQ(refused.Err, "groupsim-cli: " + c.Says);
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"r.csv.partial", "r.rounds.partial"}));
        EXPECT_TRUE(ReadFile(dir / "r.csv.partial") == kept &&
                    ReadFile(dir / "r.rounds.partial") == keptRounds);
        const CliResult resumed = RunPrintedCommand(refused.Err, dir);
        ASSERT_EQ(resumed.Status, 0) << resumed.Err;
        EXPECT_TRUE(ReadFile(dir / "r.csv") == Whole(".csv") &&
                    ReadFile(dir / "r.rounds") == Whole(".rounds"));
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"r.csv", "r.rounds"}));
    }

    // Both running when the first is stopped: the second, stopped too, stays
    // under its temporary name, which its message names.
    TempDir both;
    const pid_t first = StartIn(both, SweepTo("r.csv", "r.rounds", "2"));
    ASSERT_TRUE(WaitForLines(both.Path(), "r.csv.tmp-", 2));
    const fs::path firstsTemporary = FileStarting(both.Path(), "r.csv.tmp-");
    const pid_t second = StartIn(both, SweepTo("r.csv", "r.rounds"));
    ASSERT_TRUE(WaitForLines(both.Path(), "r.csv.tmp-", 2, 2));
    ASSERT_EQ(StopWhenWritten(first, both, both.Path(), "r.csv.tmp-").empty(), false);
    EXPECT_FALSE(fs::exists(firstsTemporary));
    const std::string firstKept = ReadFile(both / "r.csv.partial");
    const std::string said = StopWhenWritten(second, both, both.Path(), "r.csv.tmp-");
    const std::string secondKept = KeptFileNamed(said);
    EXPECT_TRUE(secondKept.starts_with("r.csv.tmp-")) << said;
    EXPECT_TRUE(fs::is_regular_file(both / secondKept)) << said;
    EXPECT_TRUE(ReadFile(both / "r.csv.partial") == firstKept);
    const CliResult resumed = RunPrintedCommand(said, both);
    ASSERT_EQ(resumed.Status, 0) << resumed.Err;
    EXPECT_TRUE(ReadFile(both / "r.csv") == Whole(".csv") && ReadFile(both / "r.rounds") == Whole(".rounds"));
    EXPECT_TRUE(ReadFile(both / "r.csv.partial") == firstKept) << "the first sweep's rows are lost";
    EXPECT_TRUE(fs::exists(both / "r.rounds.partial"));
}

// A partial file goes only once its rows are in a regular file.
TEST_F(PartialFiles, AResumeToAStreamKeepsThePartialFile) {
    SKIP_UNDER_EMULATION();
    TempDir interrupted;
    ASSERT_NE(Interrupted(interrupted), "");
    const std::string kept = ReadFile(interrupted / "r.csv.partial");
    const std::string keptRounds = ReadFile(interrupted / "r.rounds.partial");
    const struct {
        std::vector<std::string> Outputs;
        std::vector<std::string> Left;
    } cases[] = {
        {{"--out", "/dev/null", "--rounds", "/dev/null"}, {"r.csv.partial", "r.rounds.partial"}},
        {{"--out", "-", "--rounds", "/dev/null"}, {"r.csv.partial", "r.rounds.partial"}},
        {{"--out", "/dev/null"}, {"r.csv.partial", "r.rounds"}},
        {{"--rounds", "/dev/null"}, {"r.csv", "r.rounds.partial"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        for (const fs::path& file : interrupted.Files()) fs::copy(file, dir / file.filename());
        std::vector<std::string> args = {"sweep", "--resume", "r.csv.partial", "--jobs", "2"};
        args.insert(args.end(), c.Outputs.begin(), c.Outputs.end());
        const CliResult resumed = CliRun(args, dir, "", dir.Path());
        ASSERT_EQ(resumed.Status, 0) << resumed.Err;
        EXPECT_EQ(Names(dir), c.Left);
        for (const auto& [name, content] : {std::pair{"r.csv.partial", kept},
                                            {"r.rounds.partial", keptRounds},
                                            {"r.csv", Whole(".csv")},
                                            {"r.rounds", Whole(".rounds")}})
            if (fs::exists(dir / name)) {
                EXPECT_TRUE(ReadFile(dir / name) == content) << name;
            }
    }
}

// Through a symbolic link, or under a name too long for a suffix: the
// message names the file kept, and its command writes the file the sweep
// would have written.
TEST_F(PartialFiles, TheMessageNamesTheKeptFileAndItsCommandFinishesTheTarget) {
    SKIP_UNDER_EMULATION();
    const std::string longName = std::string(246, 'n') + ".csv";  // 250 characters
    const struct {
        const char* Name;
        std::string Out;
        std::string Written;  // the file a sweep writes through Out
    } cases[] = {
        {"a link", "link.csv", "sub/real.csv"},
        {"a long name", longName, longName},
        {"a long name in a folder", "sub/" + longName, "sub/" + longName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        fs::create_directory(dir / "sub");
        fs::create_symlink("sub/real.csv", dir / "link.csv");
        const fs::path written = dir / c.Written;
        const std::string said =
            StopWhenWritten(StartIn(dir, SweepTo(c.Out, "r.rounds")), dir, written.parent_path(),
                            written.filename().string().substr(0, 20));
        const std::string kept = KeptFileNamed(said);
        EXPECT_TRUE(fs::is_regular_file(dir / kept)) << said;
        EXPECT_EQ(Lines(said).size(), 1u) << said;
        const CliResult resumed = RunPrintedCommand(said, dir);
        ASSERT_EQ(resumed.Status, 0) << resumed.Err;
        EXPECT_TRUE(ReadFile(written) == Whole(".csv"));
        EXPECT_TRUE(ReadFile(dir / "r.rounds") == Whole(".rounds"));
        EXPECT_FALSE(fs::exists(dir / kept));
        EXPECT_EQ(fs::read_symlink(dir / "link.csv"), "sub/real.csv");
    }

    // Killed, a sweep under a long name leaves a temporary file whose name
    // does not tell its target: the target must be named.
    TempDir dir;
    StopWhenWritten(StartIn(dir, SweepTo(longName, "r.rounds")), dir, dir.Path(), "nnnnn", SIGKILL);
    const fs::path temporary = FileStarting(dir.Path(), "nnnnn");
    ASSERT_FALSE(temporary.empty());
    const CliResult refused = CliRun({"sweep", "--resume", temporary.filename()}, dir, "", dir.Path());
    EXPECT_EQ(refused.Status, 2);
    EXPECT_NE(refused.Err.find("may be that of its file cut short; name the file to write with --out\n"),
              std::string::npos)
        << refused.Err;
    const CliResult resumed =
        CliRun({"sweep", "--resume", temporary.filename(), "--out", longName, "--rounds", "r.rounds"}, dir,
               "", dir.Path());
    ASSERT_EQ(resumed.Status, 0) << resumed.Err;
    EXPECT_TRUE(ReadFile(dir / longName) == Whole(".csv"));
    EXPECT_EQ(Names(dir), (std::vector<std::string>{longName, "r.rounds"}));
}

// A resume killed part-way leaves its own temporary files beside those it
// finished from: the sweep resumes from either, as the first message said or
// naming the files, and nothing unfinished stays.
TEST_F(PartialFiles, AResumeKilledPartWayResumesAgain) {
    SKIP_UNDER_EMULATION();
    TempDir killed;
    const std::string said = Interrupted(killed);
    ASSERT_NE(said, "");
    const size_t keptLines = LineCount(killed / "r.csv.partial");
    StopWhenWritten(
        StartIn(killed, {"sweep", "--resume", "r.csv.partial", "--rounds", "r.rounds", "--jobs", "1"}),
        killed, killed.Path(), "r.csv.tmp-", SIGKILL, keptLines + 2);
    const std::string temporary = FileStarting(killed.Path(), "r.csv.tmp-").filename();
    const std::string roundsTemporary = FileStarting(killed.Path(), "r.rounds.tmp-").filename();
    ASSERT_FALSE(temporary.empty() || roundsTemporary.empty());

    const std::vector<std::string> resumes[] = {
        {"--resume", "r.csv.partial"},
        {"--resume", temporary},
        {"--resume", "r.csv.partial", "--rounds", roundsTemporary},
        {"--resume", temporary, "--rounds", "r.rounds"},
    };
    for (const std::vector<std::string>& resume : resumes) {
        SCOPED_TRACE(resume[1] + (resume.size() > 2 ? " " + resume[3] : ""));
        TempDir dir;
        for (const fs::path& file : killed.Files()) fs::copy(file, dir / file.filename());
        std::vector<std::string> args = {"sweep", "--jobs", "2"};
        args.insert(args.end(), resume.begin(), resume.end());
        const CliResult resumed = CliRun(args, dir, "", dir.Path());
        ASSERT_EQ(resumed.Status, 0) << resumed.Err;
        EXPECT_TRUE(ReadFile(dir / "r.csv") == Whole(".csv") &&
                    ReadFile(dir / "r.rounds") == Whole(".rounds"));
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"r.csv", "r.rounds"}));
    }
    const CliResult resumed = RunPrintedCommand(said, killed);
    ASSERT_EQ(resumed.Status, 0) << resumed.Err;
    EXPECT_TRUE(ReadFile(killed / "r.csv") == Whole(".csv") &&
                ReadFile(killed / "r.rounds") == Whole(".rounds"));
}

// The temporary file of a sweep still running is not resumed from: the
// sweep goes on, and what it says when stopped holds.
TEST_F(PartialFiles, AFileStillBeingWrittenIsNotResumed) {
    SKIP_UNDER_EMULATION();
    TempDir dir;
    const pid_t running = StartIn(dir, SweepTo("r.csv", "r.rounds"));
    ASSERT_TRUE(WaitForLines(dir.Path(), "r.csv.tmp-", 2));
    const std::string temporary = FileStarting(dir.Path(), "r.csv.tmp-").filename();
    const CliResult refused = CliRun({"sweep", "--resume", temporary}, dir, "", dir.Path());
    EXPECT_EQ(refused.Status, 2);
    EXPECT_EQ(refused.Err,
              "groupsim-cli: --resume: \"" + temporary +
                  "\" is being written by a sweep that is still running; let it finish, or stop it "
                  "and finish what it keeps\n");
    EXPECT_FALSE(fs::exists(dir / "r.csv"));

    const std::string said = StopWhenWritten(running, dir, dir.Path(), "r.csv.tmp-");
    EXPECT_TRUE(fs::is_regular_file(dir / KeptFileNamed(said))) << said;
    const CliResult resumed = RunPrintedCommand(said, dir);
    ASSERT_EQ(resumed.Status, 0) << resumed.Err;
    EXPECT_TRUE(ReadFile(dir / "r.csv") == Whole(".csv") && ReadFile(dir / "r.rounds") == Whole(".rounds"));
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"r.csv", "r.rounds"}));
}

}  // namespace
}  // namespace groupsim::testing
