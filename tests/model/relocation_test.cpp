#include "model/relocation.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "tests/model/recording_display.h"
#include "tests/model/world_builder.h"

namespace groupsim {
namespace {

using testing::EmptyCell;
using Op = testing::RecordingDisplay::Op;

// Everyone of group 1 under kernel "d" and decay "nb", so that scores are
// whole numbers: a neighbour of group 1 adds 2, an empty one 1, one of group 2 -1.
class RelocationTest : public ::testing::Test {
protected:
    RelocationTest() {
        params.ImpactDist = 1;
        params.DistancePar = 0;
        params.SearchDist = 0;
        run.SearchRadius = 3;
        run.FocalCell = P;
    }

    // Where the agent on P goes, over many seeds, and how many numbers each search drew.
    std::map<std::pair<int, int>, int> Destinations(int seeds, uint64_t drawsPerSearch) {
        std::map<std::pair<int, int>, int> found;
        for (uint32_t seed = 1; seed <= uint32_t(seeds); ++seed) {
            RandomGenerator random(seed);
            const CellPos dest = ChooseDestination(world, params, random, run, agent);
            EXPECT_EQ(random.DrawCount(), drawsPerSearch);
            ++found[{dest.X, dest.Y}];
        }
        return found;
    }

    World world = testing::UniformWorld(3, 1);
    WorldParams params;
    RunState run;
    const CellPos P{20, 20};
    const int agent = world.Grid[20][20].Agent;
};

TEST_F(RelocationTest, FullWorldKeepsThePresentCellWithoutDrawing) {
    for (int searchDist : {0, 1, 2, 3}) {
        params.SearchDist = searchDist;
        EXPECT_EQ(Destinations(1, 0), (std::map<std::pair<int, int>, int>{{{20, 20}, 1}}));
    }
}

// Over 400 searches, each of two cells comes out about half the time, and nothing else.
void ExpectEvenDraw(const std::map<std::pair<int, int>, int>& found, std::pair<int, int> a,
                    std::pair<int, int> b) {
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(found.at(a), 200, 50);
    EXPECT_NEAR(found.at(b), 200, 50);
}

TEST_F(RelocationTest, EmptyCellOfEqualScoreJoinsTheDraw) {
    // Both P and its empty neighbour see one empty cell within reach: 959 each.
    EmptyCell(world, {21, 20});
    ExpectEvenDraw(Destinations(400, 1), {20, 20}, {21, 20});
}

TEST_F(RelocationTest, BetterCellRemovesThePresentOne) {
    EmptyCell(world, {21, 20});
    // A stranger 15 from P and 16 from the empty cell lowers only P's score.
    world.Grid[5][20].Group = 2;
    EXPECT_EQ(Destinations(20, 0), (std::map<std::pair<int, int>, int>{{{21, 20}, 20}}));
}

TEST_F(RelocationTest, LaterCellsOfTheRaisedBestShareTheDraw) {
    EmptyCell(world, {19, 20});
    EmptyCell(world, {21, 20});
    world.Grid[20][5].Group = 2;  // 15 from P, 16 from both empty cells
    ExpectEvenDraw(Destinations(400, 1), {19, 20}, {21, 20});
}

TEST_F(RelocationTest, GlobalScanReachesBeyondTheRings) {
    EmptyCell(world, {21, 20});
    EmptyCell(world, {45, 45});  // nothing empty around it: 960 beats 959
    EXPECT_EQ(Destinations(10, 1).size(), 2u);
    params.SearchDist = GlobalSearch;
    EXPECT_EQ(Destinations(10, 0), (std::map<std::pair<int, int>, int>{{{45, 45}, 10}}));
}

TEST_F(RelocationTest, MoveAgentFillsTheDestinationBeforeVacatingTheOrigin) {
    const CellPos dest{21, 20};
    EmptyCell(world, dest);
    testing::RecordingDisplay display;
    run.ChangeCount = 3;
    MoveAgent(world, display, run, agent, dest, P);

    EXPECT_EQ(world.Agents[agent].X, 21);
    EXPECT_EQ(world.Agents[agent].Y, 20);
    EXPECT_EQ(world.CellAt(dest).Agent, agent);
    EXPECT_EQ(world.CellAt(dest).Group, 1);
    EXPECT_EQ(world.CellAt(P).Agent, 0);
    EXPECT_EQ(world.CellAt(P).Group, 0);
    EXPECT_EQ(run.ChangeCount, 4);
    ASSERT_EQ(display.calls.size(), 2u);
    EXPECT_EQ(display.calls[0].What, Op::DrawCell);
    EXPECT_EQ(std::make_pair(display.calls[0].A, display.calls[0].B), std::make_pair(21, 20));
    EXPECT_EQ(std::make_pair(display.calls[1].A, display.calls[1].B), std::make_pair(20, 20));
}

}  // namespace
}  // namespace groupsim
