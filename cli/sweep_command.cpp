#include "sweep_command.h"

#include <iostream>
#include <optional>

#include "output_file.h"
#include "progress.h"
#include "random_generator.h"
#include "selection_options.h"
#include "sweep.h"

namespace groupsim::cli {
namespace {

void CheckRunsInPlan(const RunSelection& runs, uint64_t planSize) {
    const std::vector<RunRange> beyond = runs.ListedFrom(planSize);
    if (!beyond.empty())
        throw UsageError("--runs: " + RunRangesText(beyond) + " not in this sweep, whose last run is " +
                         std::to_string(planSize - 1));
}

}  // namespace

int SweepCommand(const std::vector<std::string>& args) {
    const SweepOptions options = ParseSweepOptions(args);
    if (options.Help) {
        std::cout << SweepUsageText();
        return 0;
    }
    // Open every output before the first run, so that a bad path fails at once.
    std::optional<OutputFile> outFile, roundsFile;
    if (!options.OutFile.empty()) outFile.emplace(options.OutFile);
    if (!options.RoundsFile.empty()) roundsFile.emplace(options.RoundsFile);
    std::ostream& out = outFile ? outFile->Stream() : std::cout;

    const uint32_t baseSeed = options.Seed ? *options.Seed : ClockSeed();
    const SweepPlan plan(options, baseSeed);
    CheckRunsInPlan(options.Runs, plan.Size());
    if (!options.Seed) std::cerr << "seed: " << baseSeed << '\n';
    std::vector<uint64_t> numbers;
    for (uint64_t k : options.Runs.Below(plan.Size())) numbers.push_back(k);

    const std::string comment =
        std::string(SweepCommentStart) + ReproducingSweepArguments(options, baseSeed) + '\n';
    const int columns = plan.GroupColumns();
    out << comment;
    WriteRunHeader(out, columns);
    if (roundsFile) {
        roundsFile->Stream() << comment;
        WriteRoundsHeader(roundsFile->Stream(), columns);
    }
    Progress progress(numbers.size());
    RunSweep(plan, numbers, options.Jobs, [&](const SweepRun& run, const CountsTable& counts) {
        WriteRunRow(out, run, counts, columns);
        if (roundsFile) WriteRoundRows(roundsFile->Stream(), run, counts, columns);
        progress.Advance();
    });
    progress.Finish();

    if (outFile) outFile->Commit();
    if (roundsFile) roundsFile->Commit();
    return 0;
}

}  // namespace groupsim::cli
