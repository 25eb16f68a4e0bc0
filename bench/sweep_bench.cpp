// A sweep of 7 conditions x 5 kernels x 6 decays x 2 replications, 420 runs,
// on one thread and on two: the speed-up of --jobs. The runs take place on
// worker threads, so the CPU time is the process's.

#include <benchmark/benchmark.h>

#include <sstream>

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

// The same sweep on one thread with its rows written as the command writes
// them, without and with --round-metrics: the cost of measuring every round.
void BM_Sweep420RunsRoundMetrics(benchmark::State& state) {
    const SweepOptions options = ParseSweepOptions({"--condition", "all", "--impact", "all", "--distance-par",
                                                    "all", "--replications", "2", "--seed", "1"});
    const SweepPlan plan(options, *options.Seed);
    const bool roundMetrics = state.range(0) != 0;
    const int columns = plan.GroupColumns();
    std::ostringstream rows;
    for (auto _ : state) {
        uint64_t bytes = 0;
        RunSweep(
            plan, SelectedRunNumbers(RunSelection(), plan.Size()), 1,
            [&](const SweepRun& run, const RunResult& result) {
                WriteRunRow(rows, run, result, columns);
                if (roundMetrics) WriteRoundMetricsRows(rows, run, result.RoundMetrics, columns);
                bytes += uint64_t(rows.tellp());
                rows.str("");
            },
            roundMetrics);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["runs"] = double(plan.Size());
}

BENCHMARK(BM_Sweep420RunsRoundMetrics)
    ->ArgName("round_metrics")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace groupsim::cli

BENCHMARK_MAIN();
