#include "cli/sweep_command.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>

#include "cli/progress.h"
#include "cli/shell_words.h"
#include "cli/sweep_arguments.h"
#include "cli/sweep_file.h"
#include "model/random_generator.h"
#include "runs/output_set.h"
#include "runs/provenance.h"
#include "runs/quoted.h"
#include "runs/selection_options.h"
#include "runs/sweep.h"
#include "runs/sweep_lines.h"

namespace groupsim::cli {
using namespace runs;
namespace {

// More runs than any one machine could finish: a command line gone wrong.
constexpr uint64_t MaxSweepRuns = 1000000000;

constexpr std::string_view KeptSuffix = ".partial";
constexpr std::string_view TemporaryInfix = ".tmp-";

// The files of an interrupted sweep, and how many of its runs (the first in
// run order) they hold in full.
struct FinishedRuns {
    std::string RunsFile;
    std::string RoundsFile;  // empty when the sweep wrote none, or it was lost
    uint64_t Count = 0;
};

// The file that FILE.partial, or the temporary file FILE.tmp-XXXXXX, was written for.
std::optional<std::string> TargetOfUnfinished(const std::string& path) {
    if (path.ends_with(KeptSuffix)) return path.substr(0, path.size() - KeptSuffix.size());
    const size_t infix = path.rfind(TemporaryInfix);
    if (infix != std::string::npos && infix > 0 && path.size() == infix + TemporaryInfix.size() + 6)
        return path.substr(0, infix);
    return std::nullopt;
}

std::string ResumeCommand(const std::string& runsKept, const std::string& roundsTarget) {
    std::string command = "groupsim-cli sweep --resume " + ShellQuoted(runsKept);
    if (!roundsTarget.empty()) command += " --rounds " + ShellQuoted(roundsTarget);
    return command;
}

// How many of the selected runs `path` holds in full, in run order: it may
// end anywhere, but what it holds must be the sweep's.
uint64_t CountFinishedRuns(const std::string& path, const SweepOptions& sweep, uint64_t planSize) {
    SweepFile file(path, true);
    RunNumbers numbers = SelectedRunNumbers(sweep.Runs, planSize);
    uint64_t count = 0;
    for (std::optional<uint64_t> number = numbers.Next(); number; number = numbers.Next()) {
        try {
            file.CopyRun(*number, nullptr);
        } catch (const SweepFile::CutShort&) {
            return count;
        }
        ++count;
    }
    file.ExpectEnd();
    return count;
}

// The unfinished --rounds file of the sweep whose first line is `comment`:
// ROUNDS.partial or ROUNDS.tmp-XXXXXX where ROUNDS is given, otherwise the
// one such file in `directory`. Empty when there is none.
std::string FindUnfinishedRounds(const std::string& rounds, const std::filesystem::path& directory,
                                 const std::string& comment) {
    const std::filesystem::path target(rounds);
    const std::filesystem::path searched = rounds.empty() ? directory : target.parent_path();
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(searched.empty() ? "." : searched, error)) {
        const std::string path = (searched / entry.path().filename()).string();
        const std::optional<std::string> of = TargetOfUnfinished(path);
        if (!of || !entry.is_regular_file(error) || (!rounds.empty() && *of != rounds)) continue;
        try {
            SweepFile file(path, true);
            if (file.Kind() == SweepFileKind::Rounds && file.CommentLine() == comment) found.push_back(path);
        } catch (const std::exception&) {
            // Not the file of this sweep's rounds.
        }
    }
    if (found.size() > 1)
        throw UsageError("--resume: " + Quoted(found[0]) + " and " + Quoted(found[1]) +
                         " both hold the sweep's rounds; name the one to finish with --rounds");
    return found.empty() ? "" : found.front();
}

// Runs `options` and writes its files; the runs of `finished` are copied
// from its files instead of run again. Every finished row reaches the disk
// as it comes: interrupted, the sweep keeps its files as FILE.partial.
int WriteSweep(const SweepOptions& options, uint32_t baseSeed, const FinishedRuns* finished) {
    const SweepPlan plan(options, baseSeed);
    CheckRunsInPlan(options.Runs, plan.Size());
    RunNumbers numbers = SelectedRunNumbers(options.Runs, plan.Size());
    if (numbers.Count > MaxSweepRuns)
        throw UsageError("the sweep plans " + std::to_string(numbers.Count) + " runs, more than the " +
                         std::to_string(MaxSweepRuns) + " one sweep may run (split it with --shard)");
    const uint64_t total = numbers.Count;
    const std::string comment = SweepCommentLine(options, baseSeed, GroupsimVersion());

    OutputSet outputs;
    for (const Scenario* scenario : ScenarioFiles(options)) outputs.AddInput("--scenario", scenario->Path);
    if (finished) {
        outputs.AddInput("--resume", finished->RunsFile);
        if (!finished->RoundsFile.empty()) outputs.AddInput("--resume", finished->RoundsFile);
    }
    // Open every output before the first run, so that a bad path fails at once.
    OutputFile& out =
        options.OutFile.empty() ? outputs.Add("the runs", "-") : outputs.Add("--out", options.OutFile);
    OutputFile* rounds = options.RoundsFile.empty() ? nullptr : &outputs.Add("--rounds", options.RoundsFile);
    if (!options.Seed) std::cerr << "seed: " << baseSeed << '\n';

    const int columns = plan.GroupColumns();
    out.Stream() << comment;
    WriteRunHeader(out.Stream(), columns);
    if (rounds) {
        rounds->Stream() << comment;
        WriteRoundsHeader(rounds->Stream(), columns);
    }
    uint64_t done = 0;
    if (finished) {
        SweepFile runsFile(finished->RunsFile, true);
        std::optional<SweepFile> roundsFile;
        if (rounds && !finished->RoundsFile.empty()) roundsFile.emplace(finished->RoundsFile, true);
        for (; done < finished->Count; ++done) {
            const uint64_t number = *numbers.Next();
            runsFile.CopyRun(number, &out.Stream());
            if (roundsFile) roundsFile->CopyRun(number, &rounds->Stream());
        }
        numbers.Count -= done;
    }
    // Only now: an interruption before would keep less than the files taken
    // over, or files without their comment line, whose sweep nobody could tell.
    outputs.EndRecord();
    // Rounds without their rows could not be resumed.
    const std::string outKept = options.OutFile + std::string(KeptSuffix);
    out.KeepIfInterrupted(outKept);
    if (rounds && !out.IsStreamed()) rounds->KeepIfInterrupted(options.RoundsFile + std::string(KeptSuffix));
    const std::string ofTotal = " of " + std::to_string(total) + " runs are done";
    // Rows streamed to their reader are kept by the reader, not here.
    if (!out.IsStreamed())
        SetInterruptionReport("groupsim-cli: interrupted; ",
                              ofTotal + " and kept in " + Quoted(outKept) +
                                  "; finish them with: " + ResumeCommand(outKept, options.RoundsFile) + "\n");
    SetInterruptionCount(done);

    Progress progress(numbers.Count, !options.Quiet && MeterWanted(outputs.UseStandardOutput()));
    try {
        RunSweep(plan, std::move(numbers), options.Jobs, [&](const SweepRun& run, const RunResult& result) {
            WriteRunRow(out.Stream(), run, result, columns);
            if (rounds) WriteRoundRows(rounds->Stream(), run, result.Counts, columns);
            outputs.EndRecord();
            SetInterruptionCount(++done);
            progress.Advance();
        });
        progress.Finish();
        outputs.FinishAndCommit();
    } catch (const std::exception& error) {
        const std::string kept = out.KeepUnfinished();
        if (rounds) rounds->KeepUnfinished();
        if (kept.empty()) throw;
        throw std::runtime_error(std::string(error.what()) + "; " + std::to_string(done) + ofTotal +
                                 " and kept in " + Quoted(kept) +
                                 "; finish them with: " + ResumeCommand(kept, options.RoundsFile));
    }
    // Superseded by the whole files.
    if (finished) {
        unlink(finished->RunsFile.c_str());
        if (!finished->RoundsFile.empty()) unlink(finished->RoundsFile.c_str());
    }
    return 0;
}

// The sweep that `given.ResumeFile` is the unfinished --out file of, with
// its scenario files read again: they must still hold what they held.
int ResumeSweep(const SweepOptions& given) {
    const std::string& path = given.ResumeFile;
    const SweepFile runsFile(path, true);
    if (runsFile.Kind() != SweepFileKind::Runs)
        throw UsageError("--resume: " + Quoted(path) + " is a --rounds file; give the sweep's --out file");
    const std::string& comment = runsFile.CommentLine();
    if (runsFile.Version() != GroupsimVersion())
        throw UsageError("--resume: " + Quoted(path) + " was written by groupsim " +
                         (runsFile.Version().empty() ? "before 0.2.0" : runsFile.Version()) + ", this is " +
                         GroupsimVersion() + ": finish it with that version");
    const ShellLine command = SplitShellLine(std::string_view(comment).substr(SweepCommentStart.size()));
    SweepOptions sweep = ParseSweepOptions(command.Words);
    if (SweepCommentText(sweep, *sweep.Seed, GroupsimVersion()) != comment.substr(SweepCommentStart.size()))
        throw UsageError("--resume: a scenario file or the plan of " + Quoted(path) +
                         " has changed since the sweep began (its SHA-256 is not the one the file names)");

    const std::optional<std::string> target = TargetOfUnfinished(path);
    if (!target && given.OutFile.empty())
        throw UsageError("--resume: " + Quoted(path) +
                         " is not FILE.partial or FILE.tmp-XXXXXX; name the "
                         "file to write with --out");
    sweep.OutFile = given.OutFile.empty() ? *target : given.OutFile;
    FinishedRuns finished{
        path, FindUnfinishedRounds(given.RoundsFile, std::filesystem::path(path).parent_path(), comment)};
    sweep.RoundsFile = given.RoundsFile.empty() && !finished.RoundsFile.empty()
                           ? *TargetOfUnfinished(finished.RoundsFile)
                           : given.RoundsFile;
    sweep.Jobs = given.Jobs;
    sweep.Quiet = given.Quiet;

    const uint64_t planSize = SweepPlan(sweep, *sweep.Seed).Size();
    finished.Count = CountFinishedRuns(path, sweep, planSize);
    // Rounds are kept for the runs whose every round came through, and none
    // where the --rounds file was lost.
    if (!sweep.RoundsFile.empty())
        finished.Count =
            finished.RoundsFile.empty()
                ? 0
                : std::min(finished.Count, CountFinishedRuns(finished.RoundsFile, sweep, planSize));
    return WriteSweep(sweep, *sweep.Seed, &finished);
}

}  // namespace

int SweepCommand(const std::vector<std::string>& args) {
    const SweepOptions options = ParseSweepOptions(args);
    if (options.Help) {
        OutputSet outputs;
        outputs.Add("the help", "-").Stream() << SweepUsageText();
        outputs.FinishAndCommit();
        return 0;
    }
    if (!options.ResumeFile.empty()) return ResumeSweep(options);
    return WriteSweep(options, options.Seed ? *options.Seed : ClockSeed(), nullptr);
}

}  // namespace groupsim::cli
