// What groupsim-cli leaves behind when its outputs fail, collide or are
// cut short by a signal: nothing half-written, nothing replaced.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"

namespace groupsim::testing {
namespace {

using namespace std::chrono_literals;

// Long enough that a signal always finds it running.
const std::vector<std::string> LongSweep = {"sweep", "--condition",    "all", "--impact",
                                            "all",   "--distance-par", "all", "--replications",
                                            "50",    "--seed",         "1"};

// Takes args by value, so appending changes a copy and the shared LongSweep stays as it is for the
// next test.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Looks for the marker anywhere in the name, because it follows the name of the target file, as in
// "runs.csv.tmp-", and is followed by a further suffix.
bool HasTemporaryFile(const TempDir& dir) {
    for (const auto& file : dir.Files())
        if (file.filename().string().find(".tmp-") != std::string::npos) return true;
    return false;
}

// A sweep keeps what it finished (see resume_test.cpp): its temporary files
// become FILE.partial, and nothing else is left.
TEST(Signals, EveryEndingSignalKeepsTheSweepsFilesAndEndsTheProgram) {
    SKIP_UNDER_EMULATION();
    // The default action of each of these signals is to end the process. Every one gets a new
    // directory and a new child, so files kept for one signal cannot satisfy the check for
    // another.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
        TempDir dir;
        const int null = open("/dev/null", O_WRONLY);
        const pid_t child = Spawn(With(LongSweep, {"--out", (dir / "runs.csv").string(), "--rounds",
                                                   (dir / "rounds.csv").string()}),
                                  dir, null);
        // The child has its own copy of the descriptor; this closes only the test's.
        close(null);
        // A first row written: the sweep runs, its files marked to be kept.
        const auto rowWritten = [&dir] {
            // A runs file opens with a comment line and a column header, so more than two lines
            // means that at least one row has reached the disk.
            for (const auto& file : dir.Files())
                if (file.filename().string().starts_with("runs.csv.tmp-") && Lines(ReadFile(file)).size() > 2)
                    return true;
            return false;
        };
        // Polls up to 1000 times at 10 ms, about ten seconds. The assertion after it checks once
        // more, so a child that never wrote a row fails here and not as a puzzling signal result.
        for (int i = 0; i < 1000 && !rowWritten(); ++i) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(rowWritten()) << strsignal(signal);
        kill(child, signal);
        const int status = WaitFor(child);
        // The child must die of the signal itself, not exit with a code, so that a shell or other
        // parent can tell that it was interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal) << ": " << status;
        std::vector<fs::path> files = dir.Files();
        // Directory order is unspecified. Sorted, "rounds" comes before "runs", which is the order
        // of the expected list.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<fs::path>{dir / "rounds.csv.partial", dir / "runs.csv.partial"}))
            << strsignal(signal);
    }
}

// `sweep --rounds FILE | head -1`: the reader goes away after one line. With
// the rows gone, the rounds alone could not be resumed: they are not kept.
TEST(Signals, BrokenPipeRemovesTheTemporaryFiles) {
    SKIP_UNDER_EMULATION();
    for (const bool ignored : {false, true}) {
        TempDir dir;
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        const pid_t child =
            Spawn(With(LongSweep, {"--rounds", (dir / "rounds.csv").string()}), dir, channel[1], [&] {
                // Runs in the child. If the child kept this read end, the pipe would still have a
                // reader after the test closes its own, and writing would never fail.
                close(channel[0]);
                // An ignored signal stays ignored across exec, unlike a handler, so the program
                // starts with SIGPIPE already ignored.
                if (ignored) std::signal(SIGPIPE, SIG_IGN);
            });
        // Without this the test would hold a write end itself, and the read loop would never see
        // end of file if the child ended before writing a line.
        close(channel[1]);
        char c = 0;
        // Reads one byte at a time to take exactly one line, as the reader in the pipeline would.
        // It also stops at end of file or on an error.
        while (read(channel[0], &c, 1) == 1 && c != '\n') {
        }
        // Closes the last read end: from here on, a write by the child raises SIGPIPE or, where
        // that is ignored, fails with EPIPE.
        close(channel[0]);
        const int status = WaitFor(child);
        if (ignored) {
            // An ignored SIGPIPE stays ignored: the write fails and says so.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
            EXPECT_EQ(ReadFile(dir / ".stderr"),
                      "groupsim-cli: the runs: cannot write standard output: Broken pipe\n");
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
        }
        // In the ignored case .stderr has just been read from this directory, so Files() does not
        // list it and an empty list still means that no output is left.
        EXPECT_TRUE(dir.Files().empty());
    }
}

// Files smaller than their buffer are written when they are finished: a
// limit below the header's size stops that last write.
TEST(Signals, FileSizeLimitRemovesTheTemporaryFiles) {
    SKIP_UNDER_EMULATION();
    TempDir dir;
    const int null = open("/dev/null", O_WRONLY);
    const pid_t child = Spawn({"sweep", "--condition", "all", "--out", (dir / "runs.csv").string(),
                               "--rounds", (dir / "rounds.csv").string()},
                              dir, null, [] {
                                  // The limit of 256 bytes is set in the child alone and survives
                                  // exec. A longer write is first cut at byte 256, and the attempt
                                  // to continue raises SIGXFSZ. It applies to regular files, so
                                  // output to /dev/null is not affected.
                                  const rlimit small{256, 256};
                                  setrlimit(RLIMIT_FSIZE, &small);
                              });
    close(null);
    const int status = WaitFor(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    // Stricter than the first signal test: not even .partial files may remain.
    EXPECT_TRUE(dir.Files().empty());
}

// A private node with the numbers of /dev/full; empty when none may be made or used.
std::string FullDevice(const TempDir& dir) {
    std::string node = dir / "full";
    // Making a device node usually needs privileges, so failure here is an expected result, not an
    // error.
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) return "";
    // Opened as a trial because creation is not enough: on a file system mounted with nodev the
    // node can be made, but opening it is refused.
    const int fd = open(node.c_str(), O_WRONLY);
    if (fd < 0) return "";
    close(fd);
    return node;
}

TEST(WriteFailures, ExitTwoAndReplaceNoOtherOutput) {
    // KEPT and FULL are placeholders, replaced for each case by paths in its own directory. The
    // redirection ">&-" starts the program with standard output closed, a different failure from a
    // full device, which accepts the open and refuses the write.
    const struct {
        std::vector<std::string> Args;
        std::string Redirection;  // FULL: onto a full device
        std::string Message;
    } cases[] = {
        {{"sweep", "--seed", "1", "--rounds", "KEPT"}, ">&-", "the runs: standard output is closed"},
        {{"--seed", "1", "--counts", "KEPT"}, ">&-", "the log: standard output is closed"},
        {{"--seed", "1", "--counts", "KEPT"},
         ">FULL",
         "the log: cannot write standard output: No space left"},
        {{"sweep", "--seed", "1", "--rounds", "KEPT"}, ">FULL", "the runs: cannot write standard output"},
        {{"sweep", "--seed", "1", "--rounds", "FULL", "--out", "KEPT"}, "", "--rounds: cannot write \""},
        {{"--help"}, ">FULL", "the help: cannot write standard output"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string kept = dir / "kept.csv";
        // The temporary stream is destroyed at the end of the statement, so the old content is on
        // disk before the program starts.
        std::ofstream(kept) << "old\n";
        const std::string full = FullDevice(dir);
        // Skipping returns from the whole test, so rows that need no device are not run either.
        if (full.empty()) GTEST_SKIP() << "this process may not make or open a device node";
        std::vector<std::string> args;
        // Only an argument equal to a placeholder is replaced, never a part of one.
        for (const auto& arg : c.Args) args.push_back(arg == "KEPT" ? kept : arg == "FULL" ? full : arg);
        std::string redirection = c.Redirection;
        // The redirection is shell text, unlike the arguments, so the path must be quoted.
        if (redirection == ">FULL") redirection = ">" + ShellQuoted(full);

        const CliResult result = CliRun(args, dir, redirection);
        EXPECT_EQ(result.Status, 2) << c.Args[0] << " " << c.Redirection;
        EXPECT_EQ(result.Err.find("groupsim-cli: " + c.Message), 0u) << result.Err;
        // One failure gives one line: the outputs abandoned because of it add no messages of their
        // own.
        EXPECT_EQ(Lines(result.Err).size(), 1u) << result.Err;
        // The kept file could have been written without trouble. It must still hold its old
        // content, because the failure of one output holds back the others.
        EXPECT_EQ(ReadFile(kept), "old\n");
        EXPECT_FALSE(HasTemporaryFile(dir));
    }
}

TEST(Outputs, TwoOutputsOnOneFileAreRefusedBeforeAnyWork) {
    // Sameness has to be found in several ways. "same.csv" does not exist yet, so there is no file
    // on disk to compare; "./old.csv" is another spelling, and "link.csv" reaches old.csv through
    // a symbolic link. The last row appends with ">>" because ">" would empty old.csv before the
    // program could refuse.
    const struct {
        std::vector<std::string> Args;
        std::string Redirection;
        std::string Message;
    } cases[] = {
        {{"sweep", "--out", "same.csv", "--rounds", "same.csv"},
         "",
         "--out \"same.csv\" and --rounds \"same.csv\" are the same file"},
        {{"sweep", "--out", "old.csv", "--rounds", "./old.csv"},
         "",
         "--out \"old.csv\" and --rounds \"./old.csv\" are the same file"},
        {{"sweep", "--out", "link.csv", "--rounds", "old.csv"},
         "",
         "--out \"link.csv\" and --rounds \"old.csv\" are the same file"},
        {{"sweep", "--out", "-", "--rounds", "-"},
         "",
         "--out \"-\" and --rounds \"-\" both write to standard output"},
        {{"sweep", "--rounds", "-"},
         "",
         "the runs on standard output and --rounds \"-\" both write to standard output"},
        {{"--counts", "x.png", "--map-png", "x.png"},
         "",
         "--counts \"x.png\" and --map-png \"x.png\" are the same file"},
        {{"--chart-png", "-", "--map-png", "-"},
         "",
         "--map-png \"-\" and --chart-png \"-\" both write to standard output"},
        {{"--counts", "old.csv"},
         ">>old.csv",
         "--counts \"old.csv\" and the log on standard output are the same file"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::ofstream(dir / "old.csv") << "old\n";
        fs::create_symlink("old.csv", dir / "link.csv");
        // Runs inside the temporary directory, since the cases use relative names and the messages
        // must repeat them exactly as typed.
        const CliResult result = CliRun(c.Args, dir, c.Redirection, dir.Path());
        EXPECT_EQ(result.Status, 2) << c.Message;
        EXPECT_EQ(result.Err, "groupsim-cli: " + c.Message + "\n");
        EXPECT_EQ(ReadFile(dir / "old.csv"), "old\n");
        // Just old.csv and link.csv, so a refused command has not even created an empty output.
        EXPECT_EQ(dir.Files().size(), 2u) << c.Message;
    }
}

// Whatever names it (its path, a link, another hard link, standard output),
// a file the command reads is never written.
TEST(Outputs, AnInputIsNeverAnOutput) {
    const std::string scenario = "shares = [50, 50]\ndistance = [[0, 1], [1, 0]]\n";
    const struct {
        std::vector<std::string> Args;
        std::string Redirection;
        std::string Message;
    } cases[] = {
        {{"--scenario", "keep.toml", "--counts", "keep.toml"},
         "",
         "--counts \"keep.toml\" would overwrite --scenario \"keep.toml\", which the command reads"},
        {{"--scenario", "link.toml", "--metrics", "hard.toml"},
         "",
         "--metrics \"hard.toml\" would overwrite --scenario \"link.toml\""},
        {{"--scenario", "keep.toml"}, ">>keep.toml", "the log on standard output would overwrite --scenario"},
        {{"sweep", "--scenario", "keep.toml", "--out", "keep.toml"},
         "",
         "--out \"keep.toml\" would overwrite"},
        {{"sweep", "--scenario", "keep.toml", "--rounds", "./link.toml"},
         "",
         "--rounds \"./link.toml\" would overwrite --scenario \"keep.toml\""},
        {{"merge", "shard.csv", "--out", "shard.csv"},
         "",
         "--out \"shard.csv\" would overwrite the file to merge \"shard.csv\""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::ofstream(dir / "keep.toml") << scenario;
        fs::create_symlink("keep.toml", dir / "link.toml");
        // A hard link has no path leading back to keep.toml. Resolving links or comparing names
        // would miss it; only the identity of the file, its device and inode, shows that they are
        // one.
        fs::create_hard_link(dir / "keep.toml", dir / "hard.toml");
        // The merge case needs a real shard to read, so a one-run sweep makes it. If that fails,
        // the refusals below would prove nothing, hence the assertion.
        ASSERT_EQ(CliRun({"sweep", "--seed", "1", "--out", (dir / "shard.csv").string()}, dir).Status, 0);
        const std::string shard = ReadFile(dir / "shard.csv");
        const CliResult result = CliRun(c.Args, dir, c.Redirection, dir.Path());
        EXPECT_EQ(result.Status, 2) << c.Message;
        const std::string& error = result.Err;
        EXPECT_EQ(error.find("groupsim-cli: " + c.Message), 0u) << error;
        EXPECT_EQ(Lines(error).size(), 1u) << error;
        EXPECT_EQ(ReadFile(dir / "keep.toml"), scenario);
        // Compared byte for byte with the copy taken before the command, since a merge onto its
        // own input would destroy the only source of those rows.
        EXPECT_EQ(ReadFile(dir / "shard.csv"), shard);
        EXPECT_FALSE(HasTemporaryFile(dir));
    }
}

TEST(Outputs, AnOutputOnStandardOutputTakesThePlaceOfTheLog) {
    TempDir dir;
    const CliResult counts = CliRun({"--seed", "1", "--counts", "-"}, dir);
    ASSERT_EQ(counts.Status, 0) << counts.Err;
    // Position 0 matters: a single log line in front would corrupt the file for whatever reads it
    // from the pipe.
    EXPECT_EQ(counts.Out.find("# groupsim-cli --condition"), 0u);
    EXPECT_EQ(counts.Out.find("Normal End of Job"), std::string::npos);

    // The runs go to a file because they would otherwise use standard output too, a clash that
    // TwoOutputsOnOneFileAreRefusedBeforeAnyWork expects to be refused.
    const CliResult rounds =
        CliRun({"sweep", "--seed", "1", "--rounds", "-", "--out", dir / "runs.csv"}, dir);
    ASSERT_EQ(rounds.Status, 0) << rounds.Err;
    EXPECT_EQ(Lines(rounds.Out)[1], "run,phase,round,changes,group_1,group_2,group_3,group_4");
    // Comment line, column header and one row: without "all" or --replications the sweep makes a
    // single run.
    EXPECT_EQ(Lines(ReadFile(dir / "runs.csv")).size(), 3u);
}

}  // namespace
}  // namespace groupsim::testing
