// groupsim-cli run as a process, as a user runs it.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace groupsim::testing {
namespace {

class GroupsimCli : public ::testing::Test {
protected:
    CliResult Run(const std::vector<std::string>& args) { return CliRun(args, dir); }

    TempDir dir;
};

TEST_F(GroupsimCli, SameSeedSameOutput) {
    const std::vector<std::string> args = {"--condition", "4:polarized", "--threshold", "0.1",
                                           "--impact",    "d^1/4",       "--seed",      "2024"};
    const CliResult first = Run(args);
    const CliResult second = Run(args);
    ASSERT_EQ(first.Status, 0) << first.Err;
    EXPECT_EQ(first.Out, second.Out);
    EXPECT_EQ(first.Err, "");
    EXPECT_NE(
        Run({"--condition", "4:polarized", "--threshold", "0.1", "--impact", "d^1/4", "--seed", "2025"}).Out,
        first.Out);
}

TEST_F(GroupsimCli, ClockSeedIsPrintedAndRepeatsTheRun) {
    const CliResult clocked = Run({"--play-mode", "move"});
    ASSERT_EQ(clocked.Status, 0);
    ASSERT_EQ(clocked.Err.rfind("seed: ", 0), 0u) << clocked.Err;
    const std::string seed = clocked.Err.substr(6, clocked.Err.size() - 7);
    const CliResult repeated = Run({"--play-mode", "move", "--seed", seed});
    EXPECT_EQ(repeated.Out, clocked.Out);
    EXPECT_EQ(repeated.Err, "");
}

TEST_F(GroupsimCli, CountsAgreeWithTheLog) {
    const fs::path csv = dir / "counts.csv";
    const CliResult result = Run({"--play-mode", "move change", "--condition", "4:polarized", "--threshold",
                                  "0.1", "--seed", "7", "--counts", csv.string()});
    ASSERT_EQ(result.Status, 0) << result.Err;
    const auto rows = Lines(ReadFile(csv));
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(rows[0],
              "# groupsim-cli --condition \"4:polarized\" --play-mode \"move change\" --threshold \"0.1\" "
              "--distance-par \"4\" --impact \"d\" --search-dist \"9\" --seed 7");
    EXPECT_EQ(rows[1], "phase,round,changes,group_1,group_2,group_3");

    // Every round row carries the change count of its log line, and counts that sum to 2500.
    std::vector<std::string> logged;
    for (const auto& line : Lines(result.Out))
        if (line[0] == '#') logged.push_back(line);
    std::vector<std::string> fromCsv;
    int phaseStarts = 0;
    for (size_t i = 2; i < rows.size(); ++i) {
        std::istringstream fields(rows[i]);
        std::string phase, round, changes, count;
        std::getline(fields, phase, ',');
        std::getline(fields, round, ',');
        std::getline(fields, changes, ',');
        int total = 0;
        while (std::getline(fields, count, ',')) total += std::stoi(count);
        EXPECT_EQ(total, 2500) << rows[i];
        if (round == "0") {
            EXPECT_EQ(changes, "");
            EXPECT_EQ(phase, phaseStarts++ == 0 ? "move" : "change");
        } else {
            fromCsv.push_back("#" + round + " : " + changes + "  ");
        }
    }
    EXPECT_EQ(phaseStarts, 2);
    EXPECT_EQ(fromCsv, logged);
}

TEST_F(GroupsimCli, ErrorsExitWithTwoAndLeaveNoFile) {
    const fs::path csv = dir / "counts.csv";
    const std::vector<std::vector<std::string>> cases = {
        {"--condition", "nope", "--counts", csv.string()},
        {"--counts", csv.string(), "--seed", "x"},
        {"--counts", csv.string(), "--bogus"},
        {"--counts", (dir.Path() / "missing" / "counts.csv").string()},
        {"--counts", dir.Path().string()},
    };
    for (const auto& args : cases) {
        const CliResult result = Run(args);
        EXPECT_EQ(result.Status, 2);
        EXPECT_EQ(result.Out, "");
        EXPECT_EQ(Lines(result.Err).size(), 1u) << result.Err;
        EXPECT_EQ(result.Err.rfind("groupsim-cli: ", 0), 0u) << result.Err;
        EXPECT_TRUE(dir.Files().empty());
    }
}

TEST_F(GroupsimCli, HelpAndVersion) {
    const CliResult help = Run({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("--condition C"), std::string::npos);
    EXPECT_NE(help.Out.find("\"3:dist=1.5\""), std::string::npos);
    const CliResult version = Run({"--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out.rfind("groupsim-cli ", 0), 0u);
}

}  // namespace
}  // namespace groupsim::testing
