/*
 * Turns run numbers into settings and seeds, runs the model for them on several threads and writes
 * the results as CSV. SweepPlan decodes a number into its replication, option values and seed,
 * which depend on nothing but the plan and the number, so a run can be made alone or in any order.
 * RunSweep draws numbers from a RunNumbers source, passes each through the plan and RunOnce, and
 * emits the results in the order drawn. The header and row writers at the end walk the same
 * columns separately, so a change to one needs the same change in the other.
 */
#include "runs/sweeps/sweep.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#ifndef __EMSCRIPTEN__
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

#include "model/group_grid.h"
#include "model/scenario.h"
#include "runs/options/model_options.h"
#include "runs/records/metrics_table.h"
#include "runs/request/single_run.h"
#include "runs/sweeps/sweep_experiment.h"

namespace groupsim::runs {

// The cast comes before the shift, since 32 bits shifted by 32 would not hold the base seed.
// Neighbouring base seeds start 2^32 apart, so no two pairs of base seed and k share a start while
// k is below 2^32. The sums and products wrap modulo 2^64, as the generator needs.
uint32_t RunSeed(uint32_t baseSeed, uint64_t k) {
    uint64_t z = (uint64_t(baseSeed) << 32) + k + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return uint32_t(z ^ (z >> 31));
}

// The plan keeps a reference to `options`, which must outlive it.
SweepPlan::SweepPlan(const SweepOptions& options, uint32_t baseSeed)
    : options_(options), baseSeed_(baseSeed), size_(PlannedRuns(options)) {
    if (options.Experiment)
        points_ = UnitDesignPoints(ExperimentSettings(options, baseSeed), int(RangedOptions(options).size()));
}

// Reads `number` as digits of mixed size, the replication lowest: with 10 replications, run 23 is
// replication 3 of setting 2. `number` must be below Size(), since the plan's rows are indexed
// without a check. With common seeds, replication 3 of each setting starts from the same derived
// seed.
SweepRun SweepPlan::Run(uint64_t number) const {
    const int replication = int(number % uint64_t(options_.Replications));
    SweepRun run{
        number, {}, replication, RunSeed(baseSeed_, options_.CommonSeeds ? uint64_t(replication) : number)};
    uint64_t rest = number / uint64_t(options_.Replications);
    if (options_.Design) {
        run.Point = options_.Design->Points.empty() ? rest : options_.Design->Points[rest];
        if (!options_.Design->Seeds.empty()) run.Seed = options_.Design->Seeds[rest];
        // The swept options give their first value only, and the row is applied after them so that
        // its columns win.
        for (const SweptValues& swept : options_.Swept) swept.Values.front().Apply(run.Params);
        for (const OptionValue& value : options_.Design->Rows[rest]) value.Apply(run.Params);
        return run;
    }
    // The lists vary slowest, then the design's point.
    if (options_.Experiment) {
        // With 4 points and rest 11, the run gets point 3, and 2 is left to choose among the
        // lists.
        run.Point = rest % points_.size();
        rest /= points_.size();
    }
    // The last option varies fastest.
    for (size_t s = options_.Swept.size(); s-- > 0;) {
        // With lists of 2 and 3 values and rest 4, the last option takes value 4 % 3 = 1, and the
        // 1 that is left picks value 1 of the first.
        const std::vector<OptionValue>& values = options_.Swept[s].Values;
        values[rest % values.size()].Apply(run.Params);
        rest /= values.size();
    }
    // The point is applied after the lists, so where both set the same parameter the point's value
    // stays.
    if (options_.Experiment) ApplyDesignPoint(options_, points_[*run.Point], run.Params);
    return run;
}

// Takes the first swept option as the one that selects the scenario, so Swept must not be empty
// and its order matters. The result covers the whole plan, not the selected runs, so that the
// shards of one sweep have the same columns.
int SweepPlan::GroupColumns() const {
    int columns = 0;
    const auto count = [&columns](const OptionValue& scenario) {
        WorldParams params;
        scenario.Apply(params);
        columns = std::max(columns, SelectedScenario(params).GroupCount);
    };
    const std::vector<OptionValue>& listed = options_.Swept.front().Values;
    // If the plan's table sets the scenario itself, the swept value is overridden in each run and
    // must not widen the files.
    if (!options_.Design || !options_.Design->SetsSlotOf(*options_.Swept.front().Option)) {
        for (const OptionValue& scenario : listed) count(scenario);
        return columns;
    }
    for (const std::vector<OptionValue>& row : options_.Design->Rows)
        for (size_t column = 0; column < row.size(); ++column)
            if (options_.Design->Columns[column]->Slot == options_.Swept.front().Option->Slot)
                count(row[column]);
    return columns;
}

RunResult RunOnce(const WorldParams& params, uint32_t seed, bool roundMetrics) {
    SingleRun run(params, seed, {.Metrics = roundMetrics});
    run.Run();
    return {run.Counts(), run.Measures(), run.Metrics().Rows()};
}

RunNumbers SelectedRunNumbers(const RunSelection& runs, uint64_t planSize) {
    // The function holds its own copy of the selection, so it may outlive `runs`, and keeps its
    // place in `next` between calls.
    return {runs.CountBelow(planSize),
            [runs, next = runs.NextFrom(0), planSize]() mutable -> std::optional<uint64_t> {
                if (next >= planSize) return std::nullopt;
                const uint64_t number = next;
                // After the last number `next` stays at planSize or beyond, so further calls keep
                // giving nullopt.
                next = number + 1 < planSize ? runs.NextFrom(number + 1) : planSize;
                return number;
            }};
}

// The page runs its sweeps a run to a worker: its libc++ has no std::jthread.
#ifndef __EMSCRIPTEN__
namespace {

struct Result {
    SweepRun Run;
    RunResult Outcome;
};

}  // namespace

// Ends when the source is exhausted and each taken run has been emitted, or at the first failure,
// after which finished results still in the ring are dropped. `jobs` must be at least 1: it sizes
// the ring and is the upper bound of the clamp below.
void RunSweep(const SweepPlan& plan, RunNumbers numbers, unsigned jobs,
              const std::function<void(const SweepRun&, const RunResult&)>& emit, bool roundMetrics) {
    // Workers take the next run number and leave the result in a ring of
    // slots; the calling thread emits results in order as soon as the next
    // one is ready. A worker starts a run only while its result would fit in
    // the ring, so memory stays bounded however long the sweep.
    const uint64_t window = 4 * uint64_t(jobs);
    std::vector<std::optional<Result>> ring(window);
    // `taken` and `emitted` count places in the order of the run, not run numbers. These, the
    // flags, the ring and `numbers` are shared, and the workers touch them only under the mutex.
    uint64_t taken = 0, emitted = 0;
    bool exhausted = false, stop = false;
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable changed;
    // Keeps the first failure and drops later ones. It takes the mutex itself, so it must be
    // called without holding it.
    const auto fail = [&](std::exception_ptr error) {
        std::lock_guard lock(mutex);
        if (!failure) failure = std::move(error);
        stop = true;
        changed.notify_all();
    };

    const auto work = [&] {
        while (true) {
            uint64_t index, number;
            {
                std::unique_lock lock(mutex);
                // With 4 jobs the window is 16: place 16 is not taken until place 0 has been
                // emitted, so the slot they share is free by then.
                changed.wait(lock, [&] { return stop || exhausted || taken < emitted + window; });
                if (stop || exhausted) return;
                // Next is called under the lock, so the source needs none of its own, and the
                // places in `taken` follow the order of its numbers.
                const std::optional<uint64_t> next = numbers.Next();
                if (!next) {
                    exhausted = true;
                    changed.notify_all();
                    return;
                }
                index = taken++;
                number = *next;
            }
            try {
                Result result{plan.Run(number), {}};
                result.Outcome = RunOnce(result.Run.Params, result.Run.Seed, roundMetrics);
                // The lock is taken only once the run is done; held any earlier, it would make the
                // runs go one after another.
                std::lock_guard lock(mutex);
                ring[index % window] = std::move(result);
                changed.notify_all();
            } catch (...) {
                fail(std::current_exception());
            }
        }
    };
    // One worker at least, to find out that there is no run at all.
    std::vector<std::jthread> workers;
    // The threads start after the shared state is declared, so they are joined before it is
    // destroyed. Count only limits how many start; the end of the sweep is found by Next.
    for (uint64_t j = 0; j < std::clamp<uint64_t>(numbers.Count, 1, jobs); ++j) workers.emplace_back(work);

    while (true) {
        std::optional<Result> result;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock,
                         [&] { return stop || ring[emitted % window] || (exhausted && emitted == taken); });
            // Without a stop, an empty slot here means that the source is exhausted and nothing
            // taken is still to come.
            if (stop || !ring[emitted % window]) break;
            // The swap empties the slot, which would otherwise look ready again one turn of the
            // ring later.
            result.swap(ring[emitted % window]);
        }
        try {
            // The lock is not held here, so slow output does not keep workers from storing their
            // results.
            emit(result->Run, result->Outcome);
        } catch (...) {
            fail(std::current_exception());
            break;
        }
        std::lock_guard lock(mutex);
        // Counted only after `emit` returns, so a result being written still takes up its place in
        // the window.
        ++emitted;
        changed.notify_all();
    }
    // Joins the workers, so that `failure` can be read without the lock and no thread uses the
    // locals after the return.
    workers.clear();
    if (failure) std::rethrow_exception(failure);
}
#endif

// The names come in the order of the table, whatever rules are set: RoundLimit and Consensus give
// round-limit+consensus. No rule gives an empty text.
std::string StopRuleNames(uint8_t rules) {
    static constexpr std::pair<StopRule, const char*> names[] = {
        {RoundLimit, "round-limit"}, {NoChange, "no-change"}, {Consensus, "consensus"}};
    std::string text;
    for (const auto& [rule, name] : names)
        if (rules & rule) {
            if (!text.empty()) text += '+';
            text += name;
        }
    return text;
}

namespace {

void WriteGroupColumns(std::ostream& out, std::string_view prefix, int groupColumns) {
    for (int g = 1; g <= groupColumns; ++g) out << ',' << prefix << g;
}

// Gives nullptr for a phase that has no recorded end, which WriteRunRow writes as empty fields.
const CountsTable::PhaseEnd* EndOfPhase(const CountsTable& counts, int phase) {
    for (const auto& end : counts.PhaseEnds())
        if (end.Phase == phase) return &end;
    return nullptr;
}

}  // namespace

// Options with captions go before the replication and the others after the group counts;
// WriteRunLabel and WriteRunSettings make the same split. `points` must agree with whether the
// runs have a Point, or the columns shift by one.
void WriteRunHeader(std::ostream& out, int groupColumns, bool points) {
    out << "run";
    const std::vector<const ModelOption*>& columns = ModelColumns();
    for (const ModelOption* option : columns)
        if (!option->Captions.empty()) out << ',' << option->Column;
    out << (points ? ",replication,point,seed" : ",replication,seed");
    out << ",move_rounds,move_stop,change_rounds,change_stop";
    WriteGroupColumns(out, "group_", groupColumns);
    for (const ModelOption* option : columns)
        if (option->Captions.empty()) out << ',' << option->Column;
    out << ",like_share,interface";
    for (int g = 1; g <= groupColumns; ++g) out << ",clusters_" << g << ",largest_" << g;
    out << '\n';
}

void WriteRunLabel(std::ostream& out, const SweepRun& run) {
    out << run.Number;
    for (const ModelOption* option : ModelColumns())
        if (!option->Captions.empty()) {
            out << ',';
            WriteCsvField(out, option->Cell(run.Params));
        }
    out << ',' << run.Replication;
    if (run.Point) out << ',' << *run.Point;
    out << ',' << run.Seed;
}

void WriteRunSettings(std::ostream& out, const WorldParams& params) {
    for (const ModelOption* option : ModelColumns())
        if (option->Captions.empty()) {
            out << ',';
            WriteCsvField(out, option->Cell(params));
        }
}

void WriteRunRow(std::ostream& out, const SweepRun& run, const RunResult& result, int groupColumns) {
    WriteRunLabel(out, run);
    for (int phase : {1, 2}) {
        if (const CountsTable::PhaseEnd* end = EndOfPhase(result.Counts, phase))
            out << ',' << end->Rounds << ',' << StopRuleNames(end->StopRules);
        else
            out << ",,";
    }
    // The last row holds the final counts, so the table must have one row at least.
    WriteCounts(out, result.Counts.Rows().back().Counts, groupColumns);
    WriteRunSettings(out, run.Params);
    const SpatialMeasures& measures = result.Final;
    out << ',';
    WriteShare(out, measures.LikeShare);
    out << ',';
    WriteShare(out, measures.Interface);
    for (size_t g = 0; g < size_t(groupColumns); ++g) {
        // Clusters and Largest are read by the same index. A run with fewer groups than the widest
        // scenario gets two empty fields for each missing group, which keeps the rows equally
        // long.
        if (g < measures.Clusters.size())
            out << ',' << measures.Clusters[g] << ',' << measures.Largest[g];
        else
            out << ",,";
    }
    out << '\n';
}

void WriteRoundsHeader(std::ostream& out, int groupColumns) {
    out << "run,phase,round,changes";
    WriteGroupColumns(out, "group_", groupColumns);
    out << '\n';
}

// The run's number goes ahead of each row that CountsTable writes, so the rows of many runs can
// share one file.
void WriteRoundRows(std::ostream& out, const SweepRun& run, const CountsTable& counts, int groupColumns) {
    for (const CountsTable::Row& row : counts.Rows()) {
        out << run.Number << ',';
        CountsTable::WriteRow(out, row, groupColumns);
    }
}

void WriteRoundMetricsHeader(std::ostream& out, int groupColumns) {
    out << "run,";
    MetricsTable::WriteHeader(out, groupColumns);
}

void WriteRoundMetricsRows(std::ostream& out, const SweepRun& run, const std::vector<MetricsTable::Row>& rows,
                           int groupColumns) {
    for (const MetricsTable::Row& row : rows) {
        out << run.Number << ',';
        MetricsTable::WriteRow(out, row, groupColumns);
    }
}

}  // namespace groupsim::runs
