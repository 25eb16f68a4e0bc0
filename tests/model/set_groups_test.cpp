// Agents converted to another group between rounds (an intervention): the
// fast field follows them as the reference evaluation does, and nothing is
// made, moved or removed.

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "model/run_driver.h"

namespace groupsim {
namespace {

class InterventionRecorder : public RunEvents {
public:
    void Intervened(const RunState&, const World&, const Intervention& intervention) override {
        heard.push_back(intervention);
    }
    std::vector<Intervention> heard;
};

// Cells come out column by column without a bounds check, which lets the test ask for cells
// outside the world.
std::vector<CellPos> Block(int x0, int y0, int side) {
    std::vector<CellPos> cells;
    for (int x = x0; x < x0 + side; ++x)
        for (int y = y0; y < y0 + side; ++y) cells.push_back({x, y});
    return cells;
}

// The same seed and the same calls are run once per evaluation. A fast field that still held the
// impacts of the old groups could move agents differently, which the grid comparison at the end
// would show.
TEST(SetGroups, FastAndReferenceRunsGoOnAlikeFromTheConvertedWorld) {
    WorldParams params;
    params.PlayMode = play_mode::MoveChange;
    params.Vacancy = 0.2;
    params.Threshold = 0.3;
    params.MaxRounds = 6;
    const std::vector<CellPos> beyond = Block(48, 48, 6);  // reaches x = 53 of a world 50 wide
    const std::vector<CellPos> inside = Block(40, 40, 8);
    std::vector<World> worlds(2);
    std::vector<InterventionRecorder> recorders(2);
    for (int e = 0; e < 2; ++e) {
        RandomGenerator random(21);
        RunDriver driver(worlds[e], params, random, recorders[e],
                         e == 0 ? ImpactEvaluation::Reference : ImpactEvaluation::Fast);
        EXPECT_THROW(driver.SetGroups(inside, 2), std::invalid_argument);  // not set up yet
        driver.StepRound();
        driver.StepRound();
        // Part of this block, x and y from 48 to 50, lies inside the world, yet the call must
        // refuse it as a whole. The empty recorder below shows that no refused call was announced.
        EXPECT_THROW(driver.SetGroups(beyond, 2), std::invalid_argument);
        EXPECT_THROW(driver.SetGroups(inside, 0), std::invalid_argument);
        EXPECT_THROW(driver.SetGroups(inside, worlds[e].GroupCount + 1), std::invalid_argument);
        EXPECT_TRUE(recorders[e].heard.empty());

        // A reference to the live world, so it shows the conversion once SetGroups returns. The
        // earlier state is therefore copied out first.
        const World& after = worlds[e];
        std::vector<TCell> was;
        for (const CellPos& cell : inside) was.push_back(after.Grid[cell.X][cell.Y]);
        std::vector<TAgent> agentsBefore(&after.Agents[0], &after.Agents[0] + after.Population + 1);
        const int population = after.Population;
        const int changed = driver.SetGroups(inside, 3);
        int expected = 0;
        // Cells of groups 1, 3 and 0 must become 3, 3 and 0 and add one to expected: an agent
        // already in group 3 does not count as changed.
        for (size_t i = 0; i < inside.size(); ++i) {
            const TCell is = after.Grid[inside[i].X][inside[i].Y];
            EXPECT_EQ(is.Agent, was[i].Agent);
            EXPECT_EQ(is.Group, was[i].Agent == 0 ? 0 : 3);
            if (was[i].Agent != 0 && was[i].Group != 3) ++expected;
        }
        // Keeps the test from passing on a block where hardly anything was converted.
        EXPECT_GT(expected, 5);
        EXPECT_EQ(changed, expected);
        ASSERT_EQ(recorders[e].heard.size(), 1u);
        EXPECT_EQ(int(recorders[e].heard[0].Converted.size()), expected);
        EXPECT_EQ(after.Population, population);
        int counted = 0, threes = 0;
        for (int a = 1; a <= after.Population; ++a) {
            EXPECT_EQ(after.Agents[a].X, agentsBefore[size_t(a)].X);
            EXPECT_EQ(after.Agents[a].Y, agentsBefore[size_t(a)].Y);
            threes += after.Agents[a].Group == 3;
        }
        // The head counts in GroupStats[1] must already reflect the conversion here, before
        // another round is played: their sum stays the population, and group 3's equals the
        // recount.
        for (int g = 1; g <= after.GroupCount; ++g) counted += after.GroupStats[1][g];
        EXPECT_EQ(counted, after.Population);
        EXPECT_EQ(after.GroupStats[1][3], threes);

        driver.Run();
        EXPECT_THROW(driver.SetGroups(inside, 1), std::invalid_argument);  // ended
    }
    for (int x = 1; x <= 50; ++x)
        for (int y = 1; y <= 50; ++y) ASSERT_EQ(worlds[0].Grid[x][y], worlds[1].Grid[x][y]) << x << "," << y;
}

}  // namespace
}  // namespace groupsim
