// groupsim-cli run as a process, as a user runs it.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace groupsim::testing {
namespace {

// GoogleTest builds a new fixture for each test, so tests share no files, while the runs within
// one test share `dir`.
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
    // Another seed has to change the output; otherwise the equality above would also hold for a
    // program that ignores its seed.
    EXPECT_NE(
        Run({"--condition", "4:polarized", "--threshold", "0.1", "--impact", "d^1/4", "--seed", "2025"}).Out,
        first.Out);
}

TEST_F(GroupsimCli, ClockSeedIsPrintedAndRepeatsTheRun) {
    const CliResult clocked = Run({"--play-mode", "move"});
    ASSERT_EQ(clocked.Status, 0);
    ASSERT_EQ(clocked.Err.rfind("seed: ", 0), 0u) << clocked.Err;
    // Cuts off "seed: " (6 characters) and the final line end: "seed: 42\n" has 9 characters, and
    // 9 - 7 leaves the two digits. This relies on the seed line being all there is on standard
    // error.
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
    // The first two rows are read by index below, so a shorter file has to end the test here.
    ASSERT_GE(rows.size(), 6u);
    // The command that repeats the run, and the version that ran it.
    EXPECT_EQ(rows[0],
              "# groupsim-cli --condition \"4:polarized\" --play-mode \"move change\" --threshold \"0.1\" "
              "--distance-par \"4\" --impact \"d\" --search-dist \"9\" --seed 7 # groupsim=" +
                  CliVersion(dir));
    EXPECT_EQ(rows[1], "phase,round,changes,group_1,group_2,group_3");

    // Every round row carries the change count of its log line, and counts that sum to 2500.
    std::vector<std::string> logged;
    // Rounds are the log lines that begin with '#'. An empty line is harmless, since line[0] of an
    // empty std::string is the null character.
    for (const auto& line : Lines(result.Out))
        if (line[0] == '#') logged.push_back(line);
    std::vector<std::string> fromCsv;
    int phaseStarts = 0;
    // Starts after the comment and the header. The first three fields are taken off by name, and
    // whatever follows on the row is a group count.
    for (size_t i = 2; i < rows.size(); ++i) {
        std::istringstream fields(rows[i]);
        std::string phase, round, changes, count;
        std::getline(fields, phase, ',');
        std::getline(fields, round, ',');
        std::getline(fields, changes, ',');
        int total = 0;
        while (std::getline(fields, count, ',')) total += std::stoi(count);
        EXPECT_EQ(total, 2500) << rows[i];
        // A round 0 row shows the state before any change, so its changes field is empty. It also
        // marks a phase's start: the first must be the move phase, the next the change phase.
        if (round == "0") {
            EXPECT_EQ(changes, "");
            EXPECT_EQ(phase, phaseStarts++ == 0 ? "move" : "change");
        } else {
            // Rebuilds the log line of the round, with its two trailing spaces: round 3 with 12
            // changes becomes "#3 : 12  ". The final comparison thus covers the order and number
            // of rounds as well as their counts.
            fromCsv.push_back("#" + round + " : " + changes + "  ");
        }
    }
    EXPECT_EQ(phaseStarts, 2);
    EXPECT_EQ(fromCsv, logged);
}

TEST_F(GroupsimCli, ErrorsExitWithTwoAndLeaveNoFile) {
    const fs::path csv = dir / "counts.csv";
    // The faulty option stands before --counts in one case and after it in others, so the file may
    // not be created while the arguments are still being read. The last two cases have good
    // options but a path that cannot be opened as a file.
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
        // `dir` serves all the cases, so a file left by one would also fail those after it.
        EXPECT_TRUE(dir.Files().empty());
    }
}

// Each shipped scenario file runs exactly as the condition it copies: the
// same log and counts, with a move phase and empty cells so that every
// table of the scenario is used.
TEST_F(GroupsimCli, ShippedScenarioFilesRunAsTheirConditions) {
    const std::pair<const char*, const char*> files[] = {
        {"3:dist=1.5", "3-dist-1.5.toml"},   {"3:dist=2.3", "3-dist-2.3.toml"},
        {"3:dist=5.0", "3-dist-5.0.toml"},   {"4:equal dist", "4-equal-dist.toml"},
        {"4:polarized", "4-polarized.toml"}, {"5:equal dist", "5-equal-dist.toml"},
        {"5:skewed", "5-skewed.toml"},
    };
    // Ends in a bare --counts on purpose: each command appends its own file name right after
    // these, so nothing may be added in between.
    const std::vector<std::string> common = {"--play-mode", "move change", "--vacancy",    "0.05",
                                             "--world",     "40x36",       "--max-rounds", "6",
                                             "--seed",      "77",          "--counts"};
    for (const auto& [condition, file] : files) {
        SCOPED_TRACE(file);
        std::vector<std::string> byCondition = {"--condition", condition},
                                 byFile = {"--scenario", std::string(GROUPSIM_SCENARIO_DIR "/") + file};
        byCondition.insert(byCondition.end(), common.begin(), common.end());
        byFile.insert(byFile.end(), common.begin(), common.end());
        byCondition.push_back((dir / "condition.csv").string());
        byFile.push_back((dir / "file.csv").string());
        const CliResult expected = Run(byCondition), actual = Run(byFile);
        ASSERT_EQ(actual.Status, 0) << actual.Err;
        EXPECT_EQ(actual.Out, expected.Out);
        // The first lines must differ, as one names --condition and the other --scenario, so the
        // comparison begins at the first line end.
        const auto withoutComment = [](const std::string& text) { return text.substr(text.find('\n')); };
        const std::string counts = ReadFile(dir / "file.csv");
        EXPECT_EQ(withoutComment(counts), withoutComment(ReadFile(dir / "condition.csv")));
        EXPECT_NE(counts.find("--scenario '" GROUPSIM_SCENARIO_DIR "/" + std::string(file) + "'"),
                  std::string::npos);
    }
}

TEST_F(GroupsimCli, BadScenarioFilesAreOneLineErrors) {
    const fs::path file = dir / "bad.toml";
    // Shares that sum to 90, an unknown key and a negative distance. For the first, only the
    // file's name is required in the message.
    const struct {
        std::string Text, Says;
    } cases[] = {
        {"shares = [50, 40]\ndistance = [[0, 1], [1, 0]]\n", "bad.toml"},
        {"shares = [50, 50]\ndistance = [[0, 1], [1, 0]]\ncolour = 3\n", "colour"},
        {"shares = [50, 50]\ndistance = [[0, -1], [1, 0]]\n", "distance"},
    };
    for (const auto& c : cases) {
        // The temporary stream truncates the previous case's text and is closed at the end of this
        // statement, so the program reads a complete file.
        std::ofstream(file) << c.Text;
        const CliResult result = Run({"--scenario", file.string(), "--counts", (dir / "out.csv").string()});
        EXPECT_EQ(result.Status, 2);
        EXPECT_EQ(Lines(result.Err).size(), 1u) << result.Err;
        EXPECT_EQ(result.Err.rfind("groupsim-cli: --scenario: ", 0), 0u) << result.Err;
        EXPECT_NE(result.Err.find(c.Says), std::string::npos) << result.Err;
        EXPECT_FALSE(fs::exists(dir / "out.csv"));
    }
}

TEST_F(GroupsimCli, HelpAndVersion) {
    // Help that was asked for is no error: it exits with 0 and goes to standard output. The
    // conditions have to appear in quotes, as they would be typed.
    const CliResult help = Run({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("--condition C"), std::string::npos);
    EXPECT_NE(help.Out.find("\"3:dist=1.5\""), std::string::npos);
    EXPECT_NE(help.Out.find("docs/model.md"), std::string::npos);
    const CliResult version = Run({"--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out.rfind("groupsim-cli ", 0), 0u);
}

}  // namespace
}  // namespace groupsim::testing
