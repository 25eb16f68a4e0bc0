// Whole runs against their recorded output, with every vector kernel set. Each record was made by
// groupsim-cli and agrees byte for byte with a separate implementation
// written from the model's description alone, so a change that moves a
// single score or random draw shows here.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "model/kernel_set.h"
#include "tests/support/process.h"

namespace groupsim::testing {
namespace {

struct GoldenRun {
    std::string Name;
    std::vector<std::string> Args;
};

const GoldenRun Runs[] = {
    {"default", {"--seed", "1"}},
    // Under "R U" and decay "nb" hundreds of choices end in exact ties and draws.
    {"ties", {"--condition", "4:polarized", "--impact", "R U", "--distance-par", "nb", "--seed", "5"}},
    {"move-change",
     {"--play-mode", "move change", "--condition", "5:skewed", "--threshold", "0.1", "--impact", "d^1/4",
      "--seed", "7"}},
    {"far",
     {"--condition", "3:dist=5.0", "--impact", "d^2", "--distance-par", "1", "--threshold", "2.0", "--seed",
      "4294967295"}},
};

// The recorded counts with the note of the version that writes them now,
// which follows the command in the comment line.
std::string WithVersionNote(const std::string& recorded, const TempDir& dir) {
    const size_t lineEnd = recorded.find('\n');
    return recorded.substr(0, lineEnd) + " # groupsim=" + CliVersion(dir) + recorded.substr(lineEnd);
}

// The environment variable that names a kernel set, set for the scope.
class KernelSetForced {
public:
    explicit KernelSetForced(const std::string& name) { setenv("GROUPSIM_KERNELS", name.c_str(), 1); }
    ~KernelSetForced() { unsetenv("GROUPSIM_KERNELS"); }
    KernelSetForced(const KernelSetForced&) = delete;
    KernelSetForced& operator=(const KernelSetForced&) = delete;
};

std::string VersionLines(const TempDir& dir) { return CliRun({"--version"}, dir).Out; }

// Every vector kernel set that this processor runs gives the recorded bytes.
TEST(GoldenRuns, LogAndCountsAreTheRecordedOnesWithEveryKernelSet) {
    for (KernelSet set : KernelSetsOfThisProcessor()) {
        const std::string name(KernelSetName(set));
        SCOPED_TRACE(name);
        const KernelSetForced forced(name);
        for (const GoldenRun& run : Runs) {
            SCOPED_TRACE(run.Name);
            TempDir dir;
            ASSERT_NE(VersionLines(dir).find("\nvector kernels: " + name + " ("), std::string::npos);
            std::vector<std::string> args = run.Args;
            args.insert(args.end(), {"--counts", (dir / "counts.csv").string()});
            const CliResult result = CliRun(args, dir);
            ASSERT_EQ(result.Status, 0) << result.Err;
            const fs::path golden = fs::path(GROUPSIM_GOLDEN_DIR) / run.Name;
            EXPECT_EQ(result.Out, ReadFile(golden.string() + ".log"));
            EXPECT_EQ(ReadFile(dir / "counts.csv"), WithVersionNote(ReadFile(golden.string() + ".csv"), dir));
        }
    }
}

// Beyond the recorded runs: worlds wider and taller than a diamond, with
// empty cells and moves, where most updates take the path that does not
// wrap, and a sweep; each kernel set gives the baseline's bytes.
TEST(GoldenRuns, LargerWorldsAndSweepsAreTheSameWithEveryKernelSet) {
    const std::vector<std::vector<std::string>> commands = {
        {"--world", "120x90", "--vacancy", "0.2", "--play-mode", "move change", "--condition", "4:polarized",
         "--seed", "3", "--world-csv", "world.csv", "--counts", "counts.csv"},
        {"--world", "70x200", "--condition", "5:skewed", "--impact", "R U", "--distance-par", "nb", "--seed",
         "11", "--world-csv", "world.csv", "--counts", "counts.csv"},
        {"sweep", "--condition", "all", "--threshold", "0.1,0.4", "--seed", "2", "--out", "counts.csv"},
    };
    for (const auto& command : commands) {
        std::string baselineBytes;
        for (KernelSet set : KernelSetsOfThisProcessor()) {
            const std::string name(KernelSetName(set));
            SCOPED_TRACE(command[0] + " " + command[1] + ", " + name);
            const KernelSetForced forced(name);
            TempDir dir;
            const CliResult result = CliRun(command, dir, "", dir.Path());
            ASSERT_EQ(result.Status, 0) << result.Err;
            const std::string bytes = result.Out + ReadFile(dir / "counts.csv") +
                                      (command[0] == "sweep" ? "" : ReadFile(dir / "world.csv"));
            if (set == KernelSet::Baseline)
                baselineBytes = bytes;
            else
                EXPECT_EQ(bytes, baselineBytes);
        }
    }
}

}  // namespace
}  // namespace groupsim::testing
