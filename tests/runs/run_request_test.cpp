#include "runs/request/run_request.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "runs/files/provenance.h"
#include "runs/request/single_run.h"
#include "tests/support/temp_files.h"

namespace groupsim::runs {
namespace {

std::string CountsCsv(const SingleRun& run) {
    std::ostringstream csv;
    run.Counts().WriteCsv(csv, RunComment(run.Params(), run.Seed()));
    return csv.str();
}

// The request outlives the arguments it came from and the file they read:
// its run is the run of the arguments, comment line and all.
TEST(RunRequest, KeepsTheScenarioAsReadForEveryRunMadeFromIt) {
    const testing::TempDir dir;
    const std::string path = (dir / "scenario.toml").string();
    std::filesystem::copy_file(GROUPSIM_SCENARIO_DIR "/5-skewed.toml", path);
    const std::vector<std::string> args = {"--scenario", path, "--max-rounds", "3", "--seed", "9"};

    std::optional<RunArguments> arguments = ParseRunArguments(args);
    SingleRun expected(arguments->Model.Params, *arguments->Seed);
    expected.Run();
    const std::string expectedCsv = CountsCsv(expected);

    std::optional<RunRequest> request = MakeRunRequest(*arguments);
    arguments.reset();
    std::filesystem::remove(path);
    const RunRequest copy = *request;
    request.reset();
    ASSERT_NE(copy.ScenarioFile, nullptr);
    EXPECT_EQ(copy.Params.OwnScenario, copy.ScenarioFile.get());
    EXPECT_EQ(copy.ScenarioFile->Path, path);

    std::unique_ptr<SingleRun> run = std::make_unique<SingleRun>(copy, SingleRun::Records{});
    run->Run();
    EXPECT_EQ(run->CurrentWorld().GroupCount, 3);
    EXPECT_EQ(CountsCsv(*run), expectedCsv);
}

TEST(RunRequest, WithoutAScenarioTheConditionStands) {
    const RunRequest request = MakeRunRequest(ParseRunArguments({"--condition", "4:polarized"}));
    EXPECT_EQ(request.ScenarioFile, nullptr);
    EXPECT_EQ(request.Params.OwnScenario, nullptr);
    EXPECT_EQ(request.Seed, std::nullopt);
    // A run cannot take a seed the request leaves to the program.
    EXPECT_THROW(SingleRun(request, {}), std::invalid_argument);
}

}  // namespace
}  // namespace groupsim::runs
