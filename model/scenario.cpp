#include "scenario.h"

#include <utility>

namespace groupsim {
namespace {

constexpr double Thresholds[] = {0.1, 0.3, 0.5, 0.7, 1.0, 2.0};

struct GroupPair {
    int I, J;
    double Distance;
};

struct Scenario {
    uint8_t GroupCount;
    // Upper bounds of the draw r in 0..99 for groups 1..GroupCount-1; the
    // last group takes the rest.
    int ShareBounds[3];
    double BaseDistance;
    GroupPair Overrides[3];
};

// "3:..." scenarios: group 1 stands at 5.0 from the others, which stand at d
// from one another.
constexpr Scenario ThreeVersusOne(double d) {
    return {4, {40, 60, 80}, d, {{1, 2, 5.0}, {1, 3, 5.0}, {1, 4, 5.0}}};
}

constexpr Scenario Scenarios[] = {
    ThreeVersusOne(1.5),
    ThreeVersusOne(2.3),
    ThreeVersusOne(5.0),
    {3, {40, 60}, 3.0, {}},
    {3, {40, 60}, 1.0, {{1, 2, 2.5}, {1, 3, 5.0}, {2, 3, 2.5}}},
    {3, {50, 70}, 3.0, {}},
    {3, {50, 70}, 1.0, {{1, 2, 4.0}, {1, 3, 5.0}, {2, 3, 1.0}}},
};

int GroupOfDraw(const Scenario& scenario, uint32_t r) {
    int group = 1;
    while (group < scenario.GroupCount && int(r) >= scenario.ShareBounds[group - 1]) ++group;
    return group;
}

void PlaceAgents(World& world, const Scenario& scenario, RandomGenerator& random) {
    for (int i = 1; i <= AgentCount; ++i) {
        // Draw X before Y, and both again until the cell is free.
        int x, y;
        do {
            x = int(random.Random(WorldSize)) + 1;
            y = int(random.Random(WorldSize)) + 1;
        } while (world.Grid[x][y].Group != 0);
        TAgent& agent = world.Agents[i];
        agent.X = x;
        agent.Y = y;
        agent.Group = GroupOfDraw(scenario, random.Random(100));
        world.Grid[x][y] = {i, agent.Group};
    }
}

// Writes the square 0..GroupCount only: entries outside it keep what an
// earlier scenario with more groups left there.
void FillDistances(World& world, const Scenario& scenario) {
    const int n = scenario.GroupCount;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) world.GroupDistance[i][j] = i == j ? 0.0 : scenario.BaseDistance;
    for (int k = 1; k <= n; ++k) {
        world.GroupDistance[k][0] = 1.0;
        world.GroupDistance[0][k] = 1.0;
    }
    for (const GroupPair& pair : scenario.Overrides) {
        if (pair.I == 0) continue;
        world.GroupDistance[pair.I][pair.J] = pair.Distance;
        world.GroupDistance[pair.J][pair.I] = pair.Distance;
    }
}

}  // namespace

int ScenarioGroupCount(int condition) { return Scenarios[condition].GroupCount; }

void SetUpWorld(World& world, const WorldParams& params, RandomGenerator& random) {
    const Scenario& scenario = Scenarios[params.Condition];
    random.Reseed();
    world.Threshold = Thresholds[params.ThresholdItem];
    for (int x = 1; x <= WorldSize; ++x)
        for (int y = 1; y <= WorldSize; ++y) world.Grid[x][y] = {};
    world.GroupCount = scenario.GroupCount;
    PlaceAgents(world, scenario, random);
    FillDistances(world, scenario);
    world.ChangeHistory.fill(0);
}

}  // namespace groupsim
