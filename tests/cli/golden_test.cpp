// Whole runs against their recorded output. Each record was made by
// groupsim-cli and agrees byte for byte with a separate implementation
// written from the model's description alone, so a change that moves a
// single score or random draw shows here.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    const std::string version = CliRun({"--version"}, dir).Out;  // "groupsim-cli X.Y.Z\n"
    const size_t lineEnd = recorded.find('\n');
    return recorded.substr(0, lineEnd) + " # groupsim=" + version.substr(13, version.size() - 14) +
           recorded.substr(lineEnd);
}

TEST(GoldenRuns, LogAndCountsAreTheRecordedOnes) {
    for (const GoldenRun& run : Runs) {
        SCOPED_TRACE(run.Name);
        TempDir dir;
        std::vector<std::string> args = run.Args;
        args.insert(args.end(), {"--counts", (dir / "counts.csv").string()});
        const CliResult result = CliRun(args, dir);
        ASSERT_EQ(result.Status, 0) << result.Err;
        const fs::path golden = fs::path(GROUPSIM_GOLDEN_DIR) / run.Name;
        EXPECT_EQ(result.Out, ReadFile(golden.string() + ".log"));
        EXPECT_EQ(ReadFile(dir / "counts.csv"), WithVersionNote(ReadFile(golden.string() + ".csv"), dir));
    }
}

}  // namespace
}  // namespace groupsim::testing
