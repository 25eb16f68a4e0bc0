#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>

#include "model/spatial_measures.h"
#include "runs/records/counts_table.h"
#include "runs/records/metrics_table.h"
#include "runs/sweeps/run_selection.h"
#include "runs/sweeps/sweep_options.h"

namespace groupsim::runs {

// The seed of run number k of a sweep with base seed S: the first output of
// SplitMix64 started from S * 2^32 + k, cut to 32 bits, so that neighbouring
// runs get unrelated seeds. With common seeds, k is the run's replication.
uint32_t RunSeed(uint32_t baseSeed, uint64_t k);

struct SweepRun {
    uint64_t Number;
    WorldParams Params;
    int Replication;  // 0-based
    uint32_t Seed;
    // The design's point, or the plan's row (or its point column), in the sweeps that have them.
    std::optional<uint64_t> Point{};
};

// The cross product of the chosen items and the replications, in run order.
class SweepPlan {
public:
    // UsageError for more than MaxPlannedRuns runs.
    SweepPlan(const SweepOptions& options, uint32_t baseSeed);

    uint64_t Size() const { return size_; }
    SweepRun Run(uint64_t number) const;
    // The most groups of any scenario in the sweep: the group columns of the files.
    int GroupColumns() const;
    // Whether its rows have a point column: those of a design and of a plan.
    bool HasPoints() const { return options_.Experiment || options_.Design; }

private:
    const SweepOptions& options_;
    uint32_t baseSeed_;
    uint64_t size_;
    std::vector<std::vector<double>> points_;  // the design's, in [0,1]^d
};

// What a sweep keeps of a run: the counts of every round, the spatial
// measures of the world it leaves, and those of every round where it keeps them.
struct RunResult {
    CountsTable Counts;
    SpatialMeasures Final;
    std::vector<MetricsTable::Row> RoundMetrics;
};

// One run of the model as a sweep does it: headless, its counts recorded,
// and the spatial measures of every round with `roundMetrics`.
RunResult RunOnce(const WorldParams& params, uint32_t seed, bool roundMetrics = false);

// The run numbers a sweep runs, made one at a time, so that the memory of a
// sweep does not grow with its number of runs.
struct RunNumbers {
    uint64_t Count = 0;
    // The next number in run order, nullopt after the last.
    std::function<std::optional<uint64_t>()> Next;
};

// The selected runs of a plan of `planSize` runs, in increasing order.
RunNumbers SelectedRunNumbers(const RunSelection& runs, uint64_t planSize);

// Runs `numbers` of the plan on `jobs` threads and hands each result to
// `emit` in the order of `numbers`, on the calling thread. At most a few
// results per thread wait in memory at any time. An exception from a run or
// from `emit` stops the sweep and is rethrown here. With `roundMetrics` the
// results hold the spatial measures of every round.
void RunSweep(const SweepPlan& plan, RunNumbers numbers, unsigned jobs,
              const std::function<void(const SweepRun&, const RunResult&)>& emit, bool roundMetrics = false);

// With `points`, a point column follows the replication.
void WriteRunHeader(std::ostream& out, int groupColumns, bool points = false);
// The fields of a run row that the plan gives: run,condition,...,replication,seed.
void WriteRunLabel(std::ostream& out, const SweepRun& run);
// ,world,vacancy,max_rounds,scenario: the settings beyond the panel.
void WriteRunSettings(std::ostream& out, const WorldParams& params);
// The label, how each phase ended, the final counts, then the settings
// beyond the panel and the final spatial measures.
void WriteRunRow(std::ostream& out, const SweepRun& run, const RunResult& result, int groupColumns);
void WriteRoundsHeader(std::ostream& out, int groupColumns);
void WriteRoundRows(std::ostream& out, const SweepRun& run, const CountsTable& counts, int groupColumns);
// run,phase,round, then the columns of a single run's --metrics for groupColumns groups.
void WriteRoundMetricsHeader(std::ostream& out, int groupColumns);
// A row for each of `rows`: the run's number, then its --metrics row, its
// fields beyond the run's groups empty.
void WriteRoundMetricsRows(std::ostream& out, const SweepRun& run, const std::vector<MetricsTable::Row>& rows,
                           int groupColumns);

// The names of the stop rules that held, joined by '+'.
std::string StopRuleNames(uint8_t rules);

}  // namespace groupsim::runs
