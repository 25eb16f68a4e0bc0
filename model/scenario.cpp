#include "model/scenario.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "model/initial_world.h"

namespace groupsim {
namespace {

// "3:..." scenarios: group 1 stands at 5.0 from the others, which stand at d
// from one another; the rest stand at one distance d from one another, with
// exceptions for some pairs.
struct GroupPair {
    int I, J;
    double Distance;
};

Scenario MakeScenario(std::string name, std::initializer_list<int> shares, double d,
                      std::initializer_list<GroupPair> exceptions) {
    Scenario scenario;
    scenario.Name = std::move(name);
    scenario.GroupCount = int(shares.size());
    int g = 0;
    for (int share : shares) scenario.Shares[g++] = share;
    for (int i = 0; i < scenario.GroupCount; ++i)
        for (int j = 0; j < scenario.GroupCount; ++j) scenario.Distance[i][j] = i == j ? 0.0 : d;
    for (const GroupPair& pair : exceptions) {
        scenario.Distance[pair.I - 1][pair.J - 1] = pair.Distance;
        scenario.Distance[pair.J - 1][pair.I - 1] = pair.Distance;
    }
    return scenario;
}

Scenario ThreeVersusOne(std::string name, double d) {
    return MakeScenario(std::move(name), {40, 20, 20, 20}, d, {{1, 2, 5.0}, {1, 3, 5.0}, {1, 4, 5.0}});
}

const std::array<Scenario, 7>& BuiltInScenarios() {
    static const std::array<Scenario, 7> scenarios = {
        ThreeVersusOne("3:dist=1.5", 1.5),
        ThreeVersusOne("3:dist=2.3", 2.3),
        ThreeVersusOne("3:dist=5.0", 5.0),
        MakeScenario("4:equal dist", {40, 20, 40}, 3.0, {}),
        MakeScenario("4:polarized", {40, 20, 40}, 1.0, {{1, 2, 2.5}, {1, 3, 5.0}, {2, 3, 2.5}}),
        MakeScenario("5:equal dist", {50, 20, 30}, 3.0, {}),
        MakeScenario("5:skewed", {50, 20, 30}, 1.0, {{1, 2, 4.0}, {1, 3, 5.0}, {2, 3, 1.0}}),
    };
    return scenarios;
}

// The group of a draw r in 0..99: the first whose running share exceeds r.
int GroupOfDraw(const Scenario& scenario, uint32_t r) {
    int bound = 0;
    for (int g = 1; g < scenario.GroupCount; ++g) {
        bound += scenario.Shares[g - 1];
        if (int(r) < bound) return g;
    }
    return scenario.GroupCount;
}

// Places agents 1..Population one by one on free cells of the empty grid,
// each with a group drawn from the scenario's shares: X drawn before Y, both
// again until the cell is free. The probes read a bit a cell, whose 0.5 MB at
// 2000 x 2000 stay in a core's caches where the grid's 32 MB do not; an
// agent's record and cell are written once, as it is placed, and a cell left
// empty never.
void PlaceAgents(World& world, const Scenario& scenario, RandomGenerator& random) {
    const int width = world.Width(), height = world.Height();
    std::vector<uint64_t> taken((size_t(width) * size_t(height) + 63) / 64, 0);
    for (int i = 1; i <= world.Population; ++i) {
        int x, y;
        size_t cell;
        do {
            x = int(random.Random(uint32_t(width))) + 1;
            y = int(random.Random(uint32_t(height))) + 1;
            cell = size_t(x - 1) * size_t(height) + size_t(y - 1);
        } while (taken[cell / 64] >> (cell % 64) & 1);
        taken[cell / 64] |= uint64_t(1) << (cell % 64);
        const int group = GroupOfDraw(scenario, random.Random(100));
        world.Agents[i] = {x, y, group};
        world.Grid[x][y] = {i, group};
    }
}

// Places the agents of a given world, numbered row by row (Y = 1..H, then
// X = 1..W), on the empty grid; nothing is drawn.
void PlaceGivenAgents(World& world, const GroupGrid& groups) {
    int32_t i = 0;
    for (int y = 1; y <= groups.Height; ++y)
        for (int x = 1; x <= groups.Width; ++x)
            if (const int group = groups.At(x, y); group != 0) {
                world.Agents[++i] = {x, y, group};
                world.Grid[x][y] = {i, group};
            }
}

// Writes the square 0..GroupCount only: entries outside it keep what an
// earlier scenario with more groups left there.
void FillDistances(World& world, const Scenario& scenario) {
    const int n = scenario.GroupCount;
    world.GroupDistance[0][0] = 0.0;
    for (int g = 1; g <= n; ++g) {
        world.GroupDistance[g][0] = scenario.Empty;
        world.GroupDistance[0][g] = scenario.Empty;
        for (int h = 1; h <= n; ++h) world.GroupDistance[g][h] = scenario.Distance[g - 1][h - 1];
    }
}

}  // namespace

const Scenario& BuiltInScenario(int condition) { return BuiltInScenarios()[condition]; }

const Scenario& SelectedScenario(const WorldParams& params) {
    return params.OwnScenario ? *params.OwnScenario : BuiltInScenario(params.Condition);
}

int ScenarioGroupCount(int condition) { return BuiltInScenario(condition).GroupCount; }

int64_t EmptyCellCount(const WorldParams& params) {
    if (params.OwnWorld) return int64_t(params.Width) * params.Height - params.OwnWorld->Population();
    // The products in double, left to right; halves rounded away from zero.
    return std::llround((params.Vacancy * params.Width) * params.Height);
}

int64_t PopulationOf(const WorldParams& params) {
    return int64_t(params.Width) * params.Height - EmptyCellCount(params);
}

void SetUpWorld(World& world, const WorldParams& params, RandomGenerator& random) {
    const Scenario& scenario = SelectedScenario(params);
    random.Reseed();
    world.Threshold = ThresholdOf(params);
    world.Grid.Resize(params.Width, params.Height);
    world.Population = int32_t(PopulationOf(params));
    world.Agents.Reset(size_t(world.Population) + 1);
    world.GroupCount = uint8_t(scenario.GroupCount);
    if (params.OwnWorld)
        PlaceGivenAgents(world, params.OwnWorld->Groups);
    else
        PlaceAgents(world, scenario, random);
    FillDistances(world, scenario);
    world.ChangeHistory.fill(0);
}

}  // namespace groupsim
