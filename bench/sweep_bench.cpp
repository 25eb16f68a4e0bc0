// A sweep of 7 conditions x 5 kernels x 6 decays x 2 replications, 420 runs,
// on one thread and on two: the speed-up of --jobs. The runs take place on
// worker threads, so the CPU time is the process's.

#include <benchmark/benchmark.h>

#include "cli/sweep_arguments.h"
#include "runs/sweeps/sweep.h"

namespace groupsim::cli {
using namespace runs;
namespace {

void BM_Sweep420Runs(benchmark::State& state) {
    const SweepOptions options = ParseSweepOptions({"--condition", "all", "--impact", "all", "--distance-par",
                                                    "all", "--replications", "2", "--seed", "1"});
    const SweepPlan plan(options, *options.Seed);
    for (auto _ : state) {
        uint64_t rounds = 0;
        RunSweep(plan, SelectedRunNumbers(RunSelection(), plan.Size()), unsigned(state.range(0)),
                 [&](const SweepRun&, const RunResult& result) { rounds += result.Counts.Rows().size(); });
        benchmark::DoNotOptimize(rounds);
    }
    state.counters["runs"] = double(plan.Size());
}

BENCHMARK(BM_Sweep420Runs)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace groupsim::cli

BENCHMARK_MAIN();
