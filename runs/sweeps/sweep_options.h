#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/parameters.h"
#include "runs/options/model_options.h"
#include "runs/sweeps/experiment_design.h"
#include "runs/sweeps/run_selection.h"
#include "runs/sweeps/sweep_design.h"

namespace groupsim::runs {

// The values one model option takes in a sweep, in the order given.
struct SweptValues {
    const ModelOption* Option;
    std::vector<OptionValue> Values;
    bool Given = false;  // on the command line, rather than the panel's model
    // A continuous range, whose values the design's points choose.
    std::optional<ContinuousRange> Range{};
};

struct SweepOptions {
    // One entry per slot of ModelOptions(), in slot order.
    std::vector<SweptValues> Swept;
    // A design, whose rows take the place of the cross product: the slots it
    // sets come from its rows, the others from their one value in Swept.
    std::optional<SweepDesign> Design;
    // A design over the continuous ranges of Swept (--design), crossed with its lists.
    std::optional<DesignSettings> Experiment;
    std::optional<uint32_t> DesignSeed;  // without it, the design is drawn from the sweep's seed
    int Replications = 1;
    bool ReplicationsGiven = false;  // which a plan's seed column refuses
    // Replication r of every setting runs with one seed, that of run r,
    // so that settings are compared on the same random numbers.
    bool CommonSeeds = false;
    std::optional<uint32_t> Seed;
    unsigned Jobs = 1;
    std::string OutFile;           // empty: standard output
    std::string RoundsFile;        // empty: none
    std::string RoundMetricsFile;  // empty: none
    RunSelection Runs;             // --shard or --runs
    bool Help = false;
    bool Quiet = false;      // no progress meter
    std::string ResumeFile;  // the unfinished --out file of a sweep to finish
};

// How a sweep's files begin: this, then the arguments that repeat the sweep.
inline constexpr std::string_view SweepCommentStart = "# groupsim-cli sweep ";

inline constexpr int MaxReplications = 1000000;
inline constexpr unsigned MaxJobs = 1024;
// As many values as a plan may have rows.
inline constexpr size_t MaxListedValues = MaxDesignRows;
// As many runs as a plan's rows make with every replication: more than any
// number of shards could finish, and far from the overflow of a run number.
inline constexpr uint64_t MaxPlannedRuns = uint64_t(MaxDesignRows) * uint64_t(MaxReplications);

// The panel's model, once, on as many threads as there are cores.
SweepOptions DefaultSweepOptions();

// Sets the values that `option` takes; UsageError when the other option of
// its slot was given already.
void GiveSweptValues(SweepOptions& options, const ModelOption& option, std::vector<OptionValue> values);

// The values of one option as a list gives them: each once, at most
// MaxListedValues of them.
class ListedValues {
public:
    explicit ListedValues(const ModelOption& option) : option_(&option) {}

    // Adds `value`, given as `text`; UsageError when it is listed already, or
    // when the list is full.
    void Add(OptionValue value, const std::string& text);
    std::vector<OptionValue> Take() && { return std::move(values_); }

private:
    const ModelOption* option_;
    std::vector<OptionValue> values_;
    std::unordered_set<std::string> texts_;
};

// The values of `texts`, each at most once; "all" alone stands for every
// item of a panel selection. Throws UsageError.
std::vector<OptionValue> ParseValues(const ModelOption& option, std::vector<std::string> texts);

// The items of a list separated by commas.
std::vector<std::string> SplitList(const std::string& list);

// Values separated by commas, or "all"; an option that takes ranges also
// takes START:STOP:STEP among them.
std::vector<OptionValue> ParseValueList(const ModelOption& option, const std::string& list);

// Whether the --seeds rule `text` is common rather than per-run; UsageError for any other.
bool ParseCommonSeeds(const std::string& text);

// The number of runs the sweep plans, before --shard or --runs select some:
// the rows of its design or the product of its lists, times the
// replications. UsageError beyond MaxPlannedRuns.
uint64_t PlannedRuns(const SweepOptions& options);

// Refuses a sweep in which a combination of world and vacancy leaves no agent.
void CheckPopulations(const SweepOptions& options);

// Refuses a design beside a list, or beside an option that a column sets too,
// and replications or common seeds beside a plan's seed column.
void CheckDesign(const SweepOptions& options);

// A whole number in least..most, for option `name`; UsageError otherwise.
uint64_t ParseCount(const std::string& name, const std::string& text, uint64_t least, uint64_t most);

// The scenarios of the sweep that were read from files, in the order given
// (those of a design's rows in the order of the rows), each once.
std::vector<const Scenario*> ScenarioFiles(const SweepOptions& options);

// The arguments after "sweep" that repeat this sweep with `seed`, quoted for a shell.
std::string ReproducingSweepArguments(const SweepOptions& options, uint32_t seed);

// What follows SweepCommentStart in the sweep's files: its arguments, then
// the notes of where the files came from (ProvenanceNotes) as a shell comment.
std::string SweepCommentText(const SweepOptions& options, uint32_t seed, const std::string& version);

}  // namespace groupsim::runs
