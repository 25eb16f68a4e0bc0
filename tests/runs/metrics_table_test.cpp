/*
 * Tests the table of spatial measures kept during a run and the CSV form of a world. Hand-painted
 * worlds give measures that can be worked out on paper, and a real run checks that the table
 * follows the phases and rounds as the counts table does. That run also passes its last world
 * through the CSV and measures it again, which ties the two outputs together.
 */
#include "runs/records/metrics_table.h"

#include <gtest/gtest.h>

#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/run_driver.h"
#include "runs/records/counts_table.h"
#include "runs/records/world_csv.h"
#include "tests/support/temp_files.h"

namespace groupsim::runs {
namespace {

using groupsim::testing::Lines;

// A world whose cells hold group(x, y).
template <class Group>
std::unique_ptr<World> PaintedWorld(int groupCount, Group group) {
    auto world = std::make_unique<World>();
    world->GroupCount = uint8_t(groupCount);
    // Only the groups are painted and no agents are placed, so the expected measures must follow
    // from the Group fields alone. Grid indices start at 1.
    for (int x = 1; x <= WorldSize; ++x)
        for (int y = 1; y <= WorldSize; ++y) world->Grid[x][y].Group = group(x, y);
    return world;
}

struct CommaDecimalPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(MetricsTable, WritesSharesWithSixDigitsAfterAPointAndEmptyFieldsWhereUndefined) {
    // Two halves: agents in the 4 columns along the borders see 5 of 8 alike,
    // and 100 of the 5000 edges join different groups. Group 3 has no member.
    const auto halves = PaintedWorld(3, [](int x, int) { return x <= 25 ? 1 : 2; });
    // Along the borders of the halves 200 agents have a share of 5/8 and the other 2300 have 1, so
    // the mean is 2425 / 2500 = 0.97. On the checkerboard the 4 diagonal neighbours of 8 are
    // alike, which gives 0.5, and clusters join over edges only, so every agent is a cluster of
    // its own.
    const auto checkerboard = PaintedWorld(3, [](int x, int y) { return 1 + (x + y) % 2; });
    auto run = std::make_unique<RunState>();
    MetricsTable table;
    run->Phase = 2;
    table.PhaseStarted(*run, *halves);
    run->Round = 1;
    table.RoundFinished(*run, *checkerboard);

    std::ostringstream csv;
    // With this locale a plain stream would print 0,970000 and split the field in two. The locale
    // owns the facet and deletes it.
    csv.imbue(std::locale(std::locale::classic(), new CommaDecimalPoint));
    table.WriteCsv(csv, "groupsim-cli --seed 1");
    EXPECT_EQ(csv.str(),
              "# groupsim-cli --seed 1\n"
              "phase,round,like_share,interface,like_share_1,clusters_1,largest_1,"
              "like_share_2,clusters_2,largest_2,like_share_3,clusters_3,largest_3\n"
              "change,0,0.970000,0.020000,0.970000,1,1250,0.970000,1,1250,,0,0\n"
              "change,1,0.500000,1.000000,0.500000,1250,1,0.500000,1250,1,,0,0\n");
}

// The world as its CSV gives it back, column after column.
std::vector<int32_t> ReadWorldCsv(const std::string& csv) {
    const std::vector<std::string> rows = Lines(csv);
    std::vector<std::vector<int32_t>> cells;  // [y][x]
    for (const std::string& row : rows) {
        std::istringstream fields(row);
        cells.emplace_back();
        for (std::string field; std::getline(fields, field, ',');) cells.back().push_back(std::stoi(field));
    }
    std::vector<int32_t> groups;
    // The file runs row by row, but MeasureSpace is given the groups column by column, so the
    // cells are transposed here. A row shorter than the first makes at() throw.
    for (size_t x = 0; x < cells[0].size(); ++x)
        for (const auto& row : cells) groups.push_back(row.at(x));
    return groups;
}

TEST(MetricsTable, FollowsTheRunAndEndsWithTheMeasuresOfItsLastWorld) {
    WorldParams params;
    params.PlayMode = play_mode::MoveChange;
    params.Condition = 4;
    auto world = std::make_unique<World>();
    CountsTable counts;
    RandomGenerator countsRandom(7);
    RunDriver(*world, params, countsRandom, counts).Run();
    MetricsTable metrics;
    // An equal seed in a fresh generator repeats the first run, so the rows of both tables can be
    // compared one by one.
    RandomGenerator metricsRandom(7);
    RunDriver(*world, params, metricsRandom, metrics).Run();

    ASSERT_EQ(metrics.Rows().size(), counts.Rows().size());
    for (size_t i = 0; i < counts.Rows().size(); ++i) {
        EXPECT_EQ(metrics.Rows()[i].Phase, counts.Rows()[i].Phase);
        EXPECT_EQ(metrics.Rows()[i].Round, counts.Rows()[i].Round);
    }
    GroupGrid grid;
    CopyGroups(*world, grid);
    std::ostringstream csv;
    WriteWorldCsv(csv, grid);
    const SpatialMeasures last =
        MeasureSpace(WorldSize, WorldSize, world->GroupCount, ReadWorldCsv(csv.str()));
    EXPECT_EQ(metrics.Rows().back().Measures, last);
    // The first and last measures must differ, or a table that never updated could pass.
    EXPECT_NE(metrics.Rows().front().Measures, last);
}

TEST(WorldCsv, OneLinePerRowOfTheMap) {
    // The groups are listed by column: 1,2 then 0,2 then 3,0.
    const GroupGrid grid{3, 2, {1, 2, 0, 2, 3, 0}};
    std::ostringstream csv;
    WriteWorldCsv(csv, grid);
    EXPECT_EQ(csv.str(), "1,0,3\n2,2,0\n");

    const auto world =
        PaintedWorld(3, [](int x, int y) { return x == 2 && y == 1 ? 3 : x == 50 && y == 49; });
    GroupGrid copied;
    CopyGroups(*world, copied);
    std::ostringstream worldCsv;
    WriteWorldCsv(worldCsv, copied);
    const std::vector<std::string> lines = Lines(worldCsv.str());
    ASSERT_EQ(lines.size(), 50u);
    std::string zeros = "0";
    for (int x = 2; x <= 50; ++x) zeros += ",0";
    // The first three characters, "0,0", give way to "0,3".
    EXPECT_EQ(lines[0], "0,3" + zeros.substr(3));
    EXPECT_EQ(lines[48], zeros.substr(0, zeros.size() - 1) + "1");
    for (int y : {2, 25, 50}) EXPECT_EQ(lines[y - 1], zeros);
}

}  // namespace
}  // namespace groupsim::runs
