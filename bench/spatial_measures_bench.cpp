// The spatial measures of a world, beside the rounds of impact_bench.cpp in
// the same program: 50 x 50 worlds after default runs, and larger worlds of
// 3 groups with about 10 % empty cells, to show the cost per cell stays flat.
// Each benchmark takes its worlds in turn, so that the branch predictor
// cannot learn a single world by heart.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "model/group_grid.h"
#include "model/run_driver.h"
#include "model/scenario.h"
#include "model/spatial_measures.h"

namespace groupsim {
namespace {

constexpr int WorldsInTurn = 4;

// The worlds at the end of default runs of seeds 1 to 4, copied out of the
// world at every measure as the metrics table does.
void MeasureDefaultRunBench(benchmark::State& state) {
    std::vector<std::unique_ptr<World>> worlds;
    const WorldParams params;
    RunEvents unheard;
    for (uint32_t seed = 1; seed <= WorldsInTurn; ++seed) {
        worlds.push_back(std::make_unique<World>());
        RandomGenerator random(seed);
        RunDriver(*worlds.back(), params, random, unheard).Run();
    }
    GroupGrid grid;
    SpatialMeasurer measurer;
    int turn = 0;
    for (auto _ : state) {
        const World& world = *worlds[turn++ % WorldsInTurn];
        CopyGroups(world, grid);
        benchmark::DoNotOptimize(measurer.Measure(grid.Width, grid.Height, world.GroupCount, grid.Groups));
    }
    state.SetItemsProcessed(state.iterations() * AgentCount);
}

// A side x side world of 3 groups, 10 % of its cells empty: scattered at
// random, or in diagonal bands 40 cells wide whose clusters wind around the
// torus, as a settled run leaves them.
std::vector<int32_t> SyntheticWorld(int side, bool banded, uint32_t seed) {
    std::mt19937 random(seed);
    std::bernoulli_distribution empty(0.1);
    std::uniform_int_distribution<int32_t> group(1, 3);
    std::vector<int32_t> groups;
    groups.reserve(size_t(side) * side);
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y) {
            const int32_t g = banded ? 1 + (x + y + int(seed) * 13) / 40 % 3 : group(random);
            groups.push_back(empty(random) ? 0 : g);
        }
    return groups;
}

// Arguments: the side, and 0 for scattered groups or 1 for bands.
void MeasureSyntheticBench(benchmark::State& state) {
    const int side = int(state.range(0));
    const bool banded = state.range(1) == 1;
    std::vector<std::vector<int32_t>> worlds;
    for (uint32_t seed = 1; seed <= WorldsInTurn; ++seed)
        worlds.push_back(SyntheticWorld(side, banded, seed));
    SpatialMeasurer measurer;
    int turn = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(measurer.Measure(side, side, 3, worlds[turn++ % WorldsInTurn]));
    state.SetItemsProcessed(state.iterations() * side * side);
    state.SetLabel(banded ? "banded" : "scattered");
}

BENCHMARK(MeasureDefaultRunBench)->Unit(benchmark::kMicrosecond);
BENCHMARK(MeasureSyntheticBench)->ArgsProduct({{50, 200, 1000, 2000}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace groupsim
