/*
 * Checks SetUpWorld and the arithmetic behind the number of empty cells. Some tests hold expected
 * values by hand: distances and shares per Condition, a threshold per item, rounded empty counts.
 * Another replays the placement in PlacedByTheRule with a second generator of the same seed and
 * compares agents, cells and draw counts, so a set-up that takes its random numbers in another
 * order fails. Several tests reuse a World on purpose, because values left by an earlier set-up
 * are part of what they check.
 */
#include "model/scenario.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace groupsim {
namespace {

using Matrix = std::vector<std::vector<double>>;

// Distances is indexed by group number with row and column 0 included, while Shares starts at
// group 1, so group g finds its share at g - 1.
struct ScenarioCase {
    int Condition;
    Matrix Distances;
    std::vector<double> Shares;  // per group, in percent
};

Matrix ThreeVersusOne(double d) {
    return {{0, 1, 1, 1, 1}, {1, 0, 5, 5, 5}, {1, 5, 0, d, d}, {1, 5, d, 0, d}, {1, 5, d, d, 0}};
}

const ScenarioCase Cases[] = {
    {0, ThreeVersusOne(1.5), {40, 20, 20, 20}},
    {1, ThreeVersusOne(2.3), {40, 20, 20, 20}},
    {2, ThreeVersusOne(5.0), {40, 20, 20, 20}},
    {3, {{0, 1, 1, 1}, {1, 0, 3, 3}, {1, 3, 0, 3}, {1, 3, 3, 0}}, {40, 20, 40}},
    {4, {{0, 1, 1, 1}, {1, 0, 2.5, 5}, {1, 2.5, 0, 2.5}, {1, 5, 2.5, 0}}, {40, 20, 40}},
    {5, {{0, 1, 1, 1}, {1, 0, 3, 3}, {1, 3, 0, 3}, {1, 3, 3, 0}}, {50, 20, 30}},
    {6, {{0, 1, 1, 1}, {1, 0, 4, 5}, {1, 4, 0, 1}, {1, 5, 1, 0}}, {50, 20, 30}},
};

// Needs a world without empty cells. A cell names an agent, and that agent's position and group
// must lead back to the cell. A failed ASSERT returns from this helper alone, so the caller
// carries on.
void ExpectFullAndConsistent(const World& world) {
    for (int x = 1; x <= WorldSize; ++x)
        for (int y = 1; y <= WorldSize; ++y) {
            const TCell& cell = world.Grid[x][y];
            ASSERT_NE(cell.Group, 0) << x << "," << y;
            const TAgent& agent = world.Agents[cell.Agent];
            ASSERT_EQ(agent.X, x);
            ASSERT_EQ(agent.Y, y);
            ASSERT_EQ(agent.Group, cell.Group);
            ASSERT_GE(cell.Group, 1);
            ASSERT_LE(cell.Group, world.GroupCount);
        }
}

TEST(SetUpWorld, EveryScenarioFillsTheWorldWithItsTableAndShares) {
    for (const ScenarioCase& c : Cases) {
        SCOPED_TRACE(c.Condition);
        WorldParams params;
        params.Condition = c.Condition;
        const int groups = int(c.Shares.size());
        std::vector<long> members(groups + 1, 0);
        const int setUps = 20;
        for (uint32_t seed = 1; seed <= setUps; ++seed) {
            World world;
            RandomGenerator random(seed);
            SetUpWorld(world, params, random);
            ASSERT_EQ(world.GroupCount, groups);
            ExpectFullAndConsistent(world);
            for (int i = 0; i <= groups; ++i)
                for (int j = 0; j <= groups; ++j) EXPECT_EQ(world.GroupDistance[i][j], c.Distances[i][j]);
            // The standard deviation of a 40 percent share over 50,000 draws is sqrt(0.4 * 0.6 /
            // 50000), about 0.22 points, so the tolerance below is nearly seven of them.
            for (int a = 1; a <= AgentCount; ++a) ++members[world.Agents[a].Group];
        }
        // 50,000 draws: a share is off by more than 1.5 points with negligible probability.
        for (int g = 1; g <= groups; ++g)
            EXPECT_NEAR(100.0 * members[g] / (setUps * AgentCount), c.Shares[g - 1], 1.5) << "group " << g;
    }
}

TEST(SetUpWorld, ThresholdOfEachItem) {
    const double thresholds[] = {0.1, 0.3, 0.5, 0.7, 1.0, 2.0};
    for (int item = 0; item < 6; ++item) {
        World world;
        RandomGenerator random(3);
        WorldParams params;
        params.ThresholdItem = item;
        SetUpWorld(world, params, random);
        EXPECT_EQ(world.Threshold, thresholds[item]);
    }
}

// Condition 1 has four groups and writes row 4 as 1, 5, 2.3, 2.3, 0. Condition 6 has three, so
// after the second set-up of the same World that row must keep its values, while the sevens put
// into ChangeHistory must be gone.
TEST(SetUpWorld, ThreeGroupScenarioLeavesTheFourthGroupsEntriesAlone) {
    World world;
    RandomGenerator random(5);
    WorldParams params;
    params.Condition = 1;
    SetUpWorld(world, params, random);
    world.ChangeHistory = {0, 7, 7, 7, 7, 7};
    params.Condition = 6;
    SetUpWorld(world, params, random);
    EXPECT_EQ(world.GroupCount, 3);
    for (int k = 0; k <= 3; ++k) EXPECT_EQ(world.GroupDistance[4][k], k == 0 ? 1.0 : k == 1 ? 5.0 : 2.3);
    for (int a = 1; a <= AgentCount; ++a) ASSERT_NE(world.Agents[a].Group, 4);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(world.ChangeHistory[i], 0);
}

// Both set-ups take the same generator object. If the second carried on in the stream where the
// first stopped, the grids would differ, so equal grids show a return to the seed.
TEST(SetUpWorld, ReseedsSoThatAFixedSeedRepeatsAndTheClockDoesNot) {
    WorldParams params;
    World first, second;
    RandomGenerator fixed(42);
    SetUpWorld(first, params, fixed);
    SetUpWorld(second, params, fixed);
    EXPECT_TRUE(first.Grid == second.Grid);

    RandomGenerator clock;
    SetUpWorld(first, params, clock);
    SetUpWorld(second, params, clock);
    EXPECT_FALSE(first.Grid == second.Grid);
}

// The placement as the rule states it, on a grid of its own: X before Y,
// both again until the cell holds no agent, then the group.
struct Placed {
    std::vector<TCell> Cells;  // [(x - 1) * height + (y - 1)]
    std::vector<TAgent> Agents;
    uint64_t Draws = 0;
};

Placed PlacedByTheRule(const WorldParams& params, uint32_t seed) {
    const Scenario& scenario = SelectedScenario(params);
    RandomGenerator random(seed);
    Placed placed;
    placed.Cells.resize(size_t(params.Width) * params.Height);
    placed.Agents.resize(size_t(PopulationOf(params)) + 1);
    for (size_t i = 1; i < placed.Agents.size(); ++i) {
        int x, y;
        do {
            // Both coordinates come from one stream, so swapping these two lines would give other
            // positions and shift the later draws. The loop needs a free cell to end.
            x = int(random.Random(uint32_t(params.Width))) + 1;
            y = int(random.Random(uint32_t(params.Height))) + 1;
        } while (placed.Cells[size_t(x - 1) * params.Height + (y - 1)].Agent != 0);
        int group = 1;
        // One draw is held against a running sum of the shares. With 40, 20, 20, 20 and r = 55 the
        // bound goes 40, 60 and the loop breaks at group 2; r = 85 passes 40, 60 and 80 and ends
        // at group 4, whose share is not read.
        for (int r = int(random.Random(100)), bound = 0; group < scenario.GroupCount; ++group)
            if (r < (bound += scenario.Shares[group - 1])) break;
        placed.Agents[i] = {x, y, group};
        placed.Cells[size_t(x - 1) * params.Height + (y - 1)] = {int32_t(i), group};
    }
    placed.Draws = random.DrawCount();
    return placed;
}

// One world set up again and again, at sizes whose cells lie on the heap and
// on whole huge pages, full and with few or most cells empty: every set-up
// makes the rule's world with its draws, and a cell an earlier world filled
// is empty unless this one fills it.
TEST(SetUpWorld, PlacesAsTheRuleDoesWhateverTheWorldBefore) {
    const struct {
        int Width, Height;
        double Vacancy;
        int Condition;
    } cases[] = {
        {600, 560, 0.2, 0}, {600, 560, 0.7, 3}, {50, 50, 0.0, 4}, {50, 50, 0.1, 4},
        {37, 41, 0.3, 5},   {400, 700, 0.0, 6}, {35, 36, 0.9, 1},
    };
    // Shared by the cases, so their order matters: the second has the size of the first but
    // 100,800 agents instead of 268,800, which leaves many filled cells to be cleared.
    World world;
    uint32_t seed = 11;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) + " at " +
                     std::to_string(c.Vacancy));
        WorldParams params;
        params.Width = c.Width;
        params.Height = c.Height;
        params.Vacancy = c.Vacancy;
        params.Condition = c.Condition;
        RandomGenerator random(++seed);
        SetUpWorld(world, params, random);
        const Placed expected = PlacedByTheRule(params, seed);
        EXPECT_EQ(random.DrawCount(), expected.Draws);
        ASSERT_EQ(world.Population + 1, int(expected.Agents.size()));
        for (int a = 0; a <= world.Population; ++a) ASSERT_EQ(world.Agents[a], expected.Agents[a]) << a;
        for (int x = 1; x <= c.Width; ++x)
            for (int y = 1; y <= c.Height; ++y)
                ASSERT_EQ(world.Grid[x][y], expected.Cells[size_t(x - 1) * c.Height + (y - 1)])
                    << x << "," << y;
    }
}

// The 58 x 375 row pins the order of multiplication: 58 * 375 = 21750 first, then times 0.01,
// would give 217.5 and round to 218. For 37 x 21, 389 empty cells leave 388 agents.
TEST(EmptyCellCount, RoundsTheProductsHalfAwayFromZero) {
    const struct {
        int Width, Height;
        double Vacancy;
        int64_t Empty;
    } cases[] = {
        {50, 50, 0.0, 0},
        {58, 375, 0.01, 217},  // (0.01 * 58) * 375 = 217.49999999999997
        {37, 21, 0.5, 389},    // 388.5
        {50, 50, 0.1, 250},
    };
    for (const auto& c : cases) {
        WorldParams params;
        params.Width = c.Width;
        params.Height = c.Height;
        params.Vacancy = c.Vacancy;
        EXPECT_EQ(EmptyCellCount(params), c.Empty) << c.Width << "x" << c.Height << " at " << c.Vacancy;
        EXPECT_EQ(PopulationOf(params), int64_t(c.Width) * c.Height - c.Empty);
    }
}

}  // namespace
}  // namespace groupsim
