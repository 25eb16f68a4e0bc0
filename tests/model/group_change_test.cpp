/*
 * Checks how an agent's group is chosen, from the bare pick among scores up to the writes in the
 * world. PickTopGroup is tested on score lists alone, with the draw count showing when randomness
 * is used. ChooseGroup then runs on a uniform world that each test alters around one agent, and
 * PrepareChange is checked through the calls a recording display receives.
 */
#include "model/group_change.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "model/impact_field.h"
#include "tests/model/recording_display.h"
#include "tests/model/world_builder.h"

namespace groupsim {
namespace {

// Winners holds group numbers, which start at 1: Scores[0] belongs to group 1.
struct TieCase {
    std::vector<double> Scores;
    std::set<int> Winners;
};

TEST(PickTopGroup, DrawsUniformlyAmongExactTiesOnly) {
    const double top = 3.25;
    const TieCase cases[] = {
        {{1.0, 2.0, 2.0, 0.5}, {2, 3}},
        {{top, top, top}, {1, 2, 3}},
        {{top, -1.0, top, top}, {1, 3, 4}},
        {{0.0, 7.0, 7.0, 7.0}, {2, 3, 4}},
    };
    for (const TieCase& c : cases) {
        RandomGenerator random(11);
        std::map<int, int> chosen;
        const int picks = 3000;
        for (int i = 0; i < picks; ++i) ++chosen[PickTopGroup(c.Scores, random)];
        EXPECT_EQ(random.DrawCount(), uint64_t(picks)) << "one number per tied pick";
        for (const auto& [group, times] : chosen) EXPECT_TRUE(c.Winners.count(group)) << "group " << group;
        // With three winners each must get 850 to 1150 of the 3000 picks. A winner never picked
        // reads as 0 here and fails.
        for (int group : c.Winners)
            EXPECT_NEAR(double(chosen[group]) / picks, 1.0 / c.Winners.size(), 0.05) << "group " << group;
    }
}

TEST(PickTopGroup, ASingleLeaderIsTakenWithoutDrawing) {
    const double top = 1224.0;
    const std::vector<double> cases[] = {
        {top, std::nextafter(top, 0.0), 0.0},  // differs in the last bit only
        {0.0, std::nextafter(top, 0.0), top, top - 1},
        {5.0},
    };
    // Group numbers, one above the index of the top score: in the second case the top is at index
    // 2, so group 3 leads.
    const int leaders[] = {1, 3, 1};
    for (int i = 0; i < 3; ++i) {
        RandomGenerator random(1);
        EXPECT_EQ(PickTopGroup(cases[i], random), leaders[i]);
        EXPECT_EQ(random.DrawCount(), 0u);
    }
}

class ChooseGroupTest : public ::testing::Test {
protected:
    // "4:polarized": groups 1 and 3 at 5.0, group 2 between them at 2.5.
    World world = testing::UniformWorld(4, 1);
    WorldParams params;
    RandomGenerator random{9};
    RunState run;
    const CellPos cell{12, 30};
    // Initialised from world, so it must stay declared after it.
    int agent = world.Grid[12][30].Agent;
};

TEST_F(ChooseGroupTest, OwnGroupLeadingWritesNothing) {
    ChooseGroup(world, params, random, run, agent, cell.X, cell.Y);
    EXPECT_EQ(world.Agents[agent].Group, 1);
    EXPECT_EQ(world.Grid[cell.X][cell.Y].Group, 1);
    EXPECT_EQ(run.ChangeCount, 0);
    EXPECT_EQ(random.DrawCount(), 0u);
}

TEST_F(ChooseGroupTest, AnotherGroupLeadingIsJoinedAndCounted) {
    // The agent is of group 3 among neighbours of group 1: group 1 leads by far.
    world.Agents[agent].Group = 3;
    // The group is held both by the agent and by its cell, so a test sets the two together.
    world.Grid[cell.X][cell.Y].Group = 3;
    // Starting above zero shows that the count is added to, not set.
    run.ChangeCount = 4;
    ChooseGroup(world, params, random, run, agent, cell.X, cell.Y);
    EXPECT_EQ(world.Agents[agent].Group, 1);
    EXPECT_EQ(world.Grid[cell.X][cell.Y].Group, 1);
    EXPECT_EQ(run.ChangeCount, 5);
}

TEST_F(ChooseGroupTest, ScoresEveryGroupAgainstThePresentGroup) {
    // With group 2 all around, a group-1 agent pays 0.5 * 2.5 to join it and
    // 0 to stay: the scores it compares carry that cost.
    for (int a = 1; a <= AgentCount; ++a) {
        world.Agents[a].Group = 2;
        world.Grid[world.Agents[a].X][world.Agents[a].Y].Group = 2;
    }
    // Must follow the loop, which put this agent in group 2 as well.
    world.Agents[agent].Group = 1;
    world.Grid[cell.X][cell.Y].Group = 1;
    const double stay = GroupImpact(world, params, cell.X, cell.Y, 1);
    const double join = GroupImpact(world, params, cell.X, cell.Y, 2);
    // Stops the test if joining does not outscore staying, since the choice below would then prove
    // nothing.
    ASSERT_GT(join, stay);
    ChooseGroup(world, params, random, run, agent, cell.X, cell.Y);
    EXPECT_EQ(world.Agents[agent].Group, 2);
}

TEST(PrepareChange, ShowsThePositionAndReturnsTheAgentsCell) {
    const World world = testing::UniformWorld(0, 1);
    testing::RecordingDisplay display;
    const CellPos cell = PrepareChange(world, display, 1234, 77);
    EXPECT_EQ(cell, (CellPos{world.Agents[77].X, world.Agents[77].Y}));
    // Fatal on failure, because the lines below index the first call.
    ASSERT_EQ(display.calls.size(), 1u);
    EXPECT_EQ(display.calls[0].What, testing::RecordingDisplay::Op::ShowPosition);
    EXPECT_EQ(display.calls[0].A, 1234);
}

}  // namespace
}  // namespace groupsim
