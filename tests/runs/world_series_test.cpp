// The worlds kept in memory for an array, against the --worlds CSV of the same run.

#include "runs/records/world_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "runs/records/world_snapshots.h"
#include "runs/request/single_run.h"

namespace groupsim::runs {
namespace {

TEST(WorldSeries, HoldsTheWorldsOfTheCsvRowAfterRow) {
    WorldParams moveChange;
    moveChange.PlayMode = play_mode::MoveChange;
    moveChange.Width = 60;
    moveChange.Height = 40;
    moveChange.Vacancy = 0.1;
    moveChange.MaxRounds = 4;
    WorldParams change;
    // The second case keeps the default world and takes only some of its rounds, so both writers
    // must also choose the same rounds to keep.
    change.MaxRounds = 7;
    const struct {
        WorldParams Params;
        int Every;
    } cases[] = {{moveChange, 1}, {change, 3}};
    for (const auto& c : cases) {
        std::ostringstream csv;
        WorldSnapshots snapshots(csv, "", c.Params.Width, c.Every);
        WorldSeries series(c.Every);
        // Both watchers hang on one run, so any difference between them comes from how they record
        // it and not from the run.
        RunEventFanOut watchers;
        watchers.Add(snapshots);
        watchers.Add(series);
        SingleRun(c.Params, 11, {.Watcher = &watchers}).Run();

        ASSERT_EQ(series.Width(), c.Params.Width);
        ASSERT_EQ(series.Height(), c.Params.Height);
        // The loop below indexes Groups() straight from the CSV's line count, so a wrong size has
        // to end the test here.
        ASSERT_EQ(series.Groups().size(), series.Count() * size_t(c.Params.Width * c.Params.Height));
        std::istringstream lines(csv.str());
        std::string line;
        std::getline(lines, line);  // the header
        size_t rows = 0;
        while (std::getline(lines, line)) {
            const size_t snapshot = rows / size_t(c.Params.Height);
            const std::string expected = series.Phases()[snapshot] + "," +
                                         std::to_string(series.Rounds()[snapshot]) + "," +
                                         std::to_string(rows % size_t(c.Params.Height) + 1);
            ASSERT_TRUE(line.starts_with(expected + ",")) << line.substr(0, 20) << " for " << expected;
            std::string row;
            for (int x = 0; x < c.Params.Width; ++x)
                row += "," + std::to_string(series.Groups()[rows * size_t(c.Params.Width) + size_t(x)]);
            EXPECT_EQ(line.substr(expected.size()), row) << expected;
            ++rows;
        }
        // Catches a CSV that ends early, which the loop alone would pass.
        EXPECT_EQ(rows, series.Count() * size_t(c.Params.Height));
        EXPECT_GT(series.Count(), 2u);
    }
}

TEST(WorldSeries, TakesTheWorldAfterAnInterventionMarked) {
    WorldParams params;
    params.MaxRounds = 3;
    WorldSeries series;
    SingleRun run(params, 4, {.Watcher = &series});
    run.StepRound();
    const std::vector<CellPos> corner = {{1, 1}, {2, 1}, {1, 2}};
    // The groups are set between two rounds, so the series gains a world of its own at index 2,
    // still of round 1, before the run goes on.
    run.SetGroups(corner, 2);
    run.Run();
    ASSERT_EQ(series.AfterIntervention().size(), series.Count());
    ASSERT_GE(series.Count(), 4u);
    EXPECT_EQ(series.AfterIntervention()[1], 0);
    EXPECT_EQ(series.AfterIntervention()[2], 1);
    EXPECT_EQ(series.Rounds()[2], 1);
    // Positions count from 1 and the cells from 0, so (2, 1) is the second cell of its world.
    const size_t cells = size_t(params.Width) * size_t(params.Height);
    for (const CellPos& cell : corner)
        EXPECT_EQ(series.Groups()[2 * cells + size_t(cell.Y - 1) * size_t(params.Width) + size_t(cell.X - 1)],
                  2);
    EXPECT_EQ(std::count(series.AfterIntervention().begin(), series.AfterIntervention().end(), 1), 1);
}

}  // namespace
}  // namespace groupsim::runs
