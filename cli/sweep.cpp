/*
 * Runs a sweep, the combinations of selected options times their replications, and formats the
 * results as CSV. SweepPlan turns a run number into parameters and a seed without running
 * anything. RunSweep has worker threads simulate the requested numbers and passes the results to a
 * callback on the calling thread, in the order requested. The Write functions produce headers and
 * rows whose column order must stay in step.
 */
#include "sweep.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "scenario.h"
#include "selection_options.h"

namespace groupsim::cli {

// Depends only on the base seed and the run number, so a run repeats exactly whichever worker
// takes it and whichever other runs are selected. The result is cut to 32 bits, so two runs may
// share a seed.
uint32_t RunSeed(uint32_t baseSeed, uint64_t k) {
    uint64_t z = (uint64_t(baseSeed) << 32) + k + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return uint32_t(z ^ (z >> 31));
}

SweepPlan::SweepPlan(const SweepOptions& options, uint32_t baseSeed)
    : options_(options), baseSeed_(baseSeed) {
    for (const auto& items : options.Items) size_ *= items.size();
    size_ *= uint64_t(options.Replications);
}

// Reads the number as mixed-radix digits, the replication lowest. With 4 replications and
// selections of 2 and 3 items, run 17 is replication 1 with rest 4; the last selection takes item
// 4 % 3 = 1, and the first takes item 1. Items must be in the order of SelectionOptions().
SweepRun SweepPlan::Run(uint64_t number) const {
    SweepRun run{number, {}, int(number % uint64_t(options_.Replications)), RunSeed(baseSeed_, number)};
    uint64_t rest = number / uint64_t(options_.Replications);
    // The last selection varies fastest.
    for (size_t s = options_.Items.size(); s-- > 0;) {
        const auto& items = options_.Items[s];
        run.Params.*SelectionOptions()[s].Field = items[rest % items.size()];
        rest /= items.size();
    }
    return run;
}

// The widest scenario sets the width, so that rows of all conditions fit one header.
int SweepPlan::GroupColumns() const {
    int columns = 0;
    for (int condition : options_.Items[0]) columns = std::max(columns, ScenarioGroupCount(condition));
    return columns;
}

// The world, generator and counts belong to this call, which lets workers run it side by side.
CountsTable RunOnce(const WorldParams& params, uint32_t seed) {
    auto world = std::make_unique<World>();
    RandomGenerator random(seed);
    NullDisplay display;
    CountsTable counts;
    RunDriver(*world, params, random, display, &counts).Run();
    return counts;
}

void RunSweep(const SweepPlan& plan, const std::vector<uint64_t>& numbers, unsigned jobs,
              const std::function<void(const SweepRun&, const CountsTable&)>& emit) {
    // Workers take the next run number; the calling thread emits results in
    // order as soon as the next one is ready, so few wait in memory.
    std::vector<std::optional<CountsTable>> results(numbers.size());
    std::atomic<size_t> next = 0;
    std::mutex mutex;
    std::condition_variable ready;
    std::exception_ptr failure;

    const auto work = [&] {
        // The atomic increment gives each index to one worker.
        for (size_t i; (i = next++) < numbers.size();) {
            try {
                const SweepRun run = plan.Run(numbers[i]);
                CountsTable counts = RunOnce(run.Params, run.Seed);
                std::lock_guard lock(mutex);
                results[i] = std::move(counts);
            } catch (...) {
                std::lock_guard lock(mutex);
                failure = std::current_exception();
                // Leaves no index to take, so the other workers stop after their current run.
                next = numbers.size();
            }
            ready.notify_one();
        }
    };
    // Declared after the state that work refers to, so that on an exception from emit the threads
    // are joined before that state is destroyed.
    std::vector<std::jthread> workers;
    // With runs to do, jobs must be at least 1, or the wait below would never end.
    for (unsigned j = 0; j < std::min<size_t>(jobs, numbers.size()); ++j) workers.emplace_back(work);

    for (size_t i = 0; i < numbers.size(); ++i) {
        std::optional<CountsTable> counts;
        {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return results[i].has_value() || failure; });
            // A failure ends the emitting even if this result is ready; runs already emitted stay
            // emitted.
            if (failure) break;
            counts = std::move(results[i]);
            // A moved-from optional still holds a value, so empty the slot explicitly.
            results[i].reset();
        }
        // Called without the lock, so slow output does not hold up workers storing results.
        emit(plan.Run(numbers[i]), *counts);
    }
    // Joins the workers, after which failure can be read without the lock.
    workers.clear();
    if (failure) std::rethrow_exception(failure);
}

// Rules that held together are joined: round limit and consensus give "round-limit+consensus".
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

void WriteGroupColumns(std::ostream& out, int groupColumns) {
    for (int g = 1; g <= groupColumns; ++g) out << ",group_" << g;
    out << '\n';
}

// The result points into counts and is null when the phase has no recorded end.
const CountsTable::PhaseEnd* EndOfPhase(const CountsTable& counts, int phase) {
    for (const auto& end : counts.PhaseEnds())
        if (end.Phase == phase) return &end;
    return nullptr;
}

}  // namespace

void WriteRunHeader(std::ostream& out, int groupColumns) {
    out << "run";
    for (const SelectionOption& option : SelectionOptions()) {
        // Drops the two leading dashes; the remaining ones become underscores.
        std::string column(option.Name.substr(2));
        std::replace(column.begin(), column.end(), '-', '_');
        out << ',' << column;
    }
    out << ",replication,seed,move_rounds,move_stop,change_rounds,change_stop";
    WriteGroupColumns(out, groupColumns);
}

void WriteRunLabel(std::ostream& out, const SweepRun& run) {
    out << run.Number;
    for (const SelectionOption& option : SelectionOptions())
        out << ',' << option.PanelSelection().Items[run.Params.*option.Field];
    out << ',' << run.Replication << ',' << run.Seed;
}

void WriteRunRow(std::ostream& out, const SweepRun& run, const CountsTable& counts, int groupColumns) {
    WriteRunLabel(out, run);
    // A phase without an end still writes two empty fields, to keep later columns aligned.
    for (int phase : {1, 2}) {
        if (const CountsTable::PhaseEnd* end = EndOfPhase(counts, phase))
            out << ',' << end->Rounds << ',' << StopRuleNames(end->StopRules);
        else
            out << ",,";
    }
    // The final counts are the last row, so counts must have at least one.
    WriteCounts(out, counts.Rows().back().Counts, groupColumns);
}

void WriteRoundsHeader(std::ostream& out, int groupColumns) {
    out << "run,phase,round,changes";
    WriteGroupColumns(out, groupColumns);
}

void WriteRoundRows(std::ostream& out, const SweepRun& run, const CountsTable& counts, int groupColumns) {
    for (const CountsTable::Row& row : counts.Rows()) {
        out << run.Number << ',';
        CountsTable::WriteRow(out, row, groupColumns);
    }
}

}  // namespace groupsim::cli
