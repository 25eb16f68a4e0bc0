#include "sweep_command.h"

#include <iostream>

#include "output_set.h"
#include "progress.h"
#include "provenance.h"
#include "random_generator.h"
#include "selection_options.h"
#include "sweep.h"
#include "sweep_arguments.h"

namespace groupsim::cli {
using namespace runs;
namespace {

// More runs than any one machine could finish: a command line gone wrong.
constexpr uint64_t MaxSweepRuns = 1000000000;

}  // namespace

int SweepCommand(const std::vector<std::string>& args) {
    const SweepOptions options = ParseSweepOptions(args);
    OutputSet outputs;
    if (options.Help) {
        outputs.Add("the help", "-").Stream() << SweepUsageText();
        outputs.FinishAndCommit();
        return 0;
    }
    const uint32_t baseSeed = options.Seed ? *options.Seed : ClockSeed();
    const SweepPlan plan(options, baseSeed);
    CheckRunsInPlan(options.Runs, plan.Size());
    RunNumbers numbers = SelectedRunNumbers(options.Runs, plan.Size());
    if (numbers.Count > MaxSweepRuns)
        throw UsageError("the sweep plans " + std::to_string(numbers.Count) + " runs, more than the " +
                         std::to_string(MaxSweepRuns) + " one sweep may run (split it with --shard)");

    for (const Scenario* scenario : ScenarioFiles(options)) outputs.AddInput("--scenario", scenario->Path);
    // Open every output before the first run, so that a bad path fails at once.
    OutputFile& out =
        options.OutFile.empty() ? outputs.Add("the runs", "-") : outputs.Add("--out", options.OutFile);
    OutputFile* rounds = options.RoundsFile.empty() ? nullptr : &outputs.Add("--rounds", options.RoundsFile);
    if (!options.Seed) std::cerr << "seed: " << baseSeed << '\n';

    const std::string comment =
        std::string(SweepCommentStart) + SweepCommentText(options, baseSeed, GroupsimVersion()) + '\n';
    const int columns = plan.GroupColumns();
    out.Stream() << comment;
    WriteRunHeader(out.Stream(), columns);
    if (rounds) {
        rounds->Stream() << comment;
        WriteRoundsHeader(rounds->Stream(), columns);
    }
    Progress progress(numbers.Count, !options.Quiet && MeterWanted(outputs.UseStandardOutput()));
    RunSweep(plan, std::move(numbers), options.Jobs, [&](const SweepRun& run, const RunResult& result) {
        WriteRunRow(out.Stream(), run, result, columns);
        if (rounds) WriteRoundRows(rounds->Stream(), run, result.Counts, columns);
        outputs.EndRecord();
        progress.Advance();
    });
    progress.Finish();
    outputs.FinishAndCommit();
    return 0;
}

}  // namespace groupsim::cli
