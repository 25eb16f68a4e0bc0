#include "cli/sweep_command.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <iostream>
#include <optional>

#include "cli/progress.h"
#include "cli/shell_words.h"
#include "cli/sweep_arguments.h"
#include "cli/sweep_file.h"
#include "model/random_generator.h"
#include "runs/files/output_file.h"
#include "runs/files/output_set.h"
#include "runs/files/provenance.h"
#include "runs/options/quoted.h"
#include "runs/options/selection_options.h"
#include "runs/sweeps/sweep.h"
#include "runs/sweeps/sweep_lines.h"

namespace groupsim::cli {
using namespace runs;
namespace {

// More runs than any one machine could finish: a command line gone wrong.
constexpr uint64_t MaxSweepRuns = 1000000000;

constexpr std::string_view KeptSuffix = ".partial";
constexpr std::string_view TemporaryInfix = ".tmp-";

// Paths in messages are given whole, so that they can be used as they stand.
std::string QuotedPath(const std::string& path) { return Quoted(path, PATH_MAX); }

std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string DirectoryOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

bool SameFile(const std::string& one, const std::string& other) {
    struct stat first, second;
    return !one.empty() && !other.empty() && stat(one.c_str(), &first) == 0 &&
           stat(other.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// A file that this sweep finishes from, locked for as long as it does, as an
// output locks the temporary file it writes: so that no sweep finishes a
// file that another is still writing or finishing.
class ClaimedFile {
public:
    explicit ClaimedFile(const std::string& path)
        : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {
        inUse_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    }
    ~ClaimedFile() {
        if (fd_ >= 0) close(fd_);
    }
    ClaimedFile(const ClaimedFile&) = delete;
    ClaimedFile& operator=(const ClaimedFile&) = delete;

    // Whether another program holds the file.
    bool InUse() const { return inUse_; }
    // Whether `path` still names the file claimed.
    bool IsAt(const std::string& path) const {
        struct stat claimed, named;
        return fd_ >= 0 && fstat(fd_, &claimed) == 0 && stat(path.c_str(), &named) == 0 &&
               claimed.st_dev == named.st_dev && claimed.st_ino == named.st_ino;
    }

private:
    int fd_;
    bool inUse_ = false;
};

// The files a sweep may write beside --out, with a row for every round of every run.
struct RoundFile {
    const char* Option;
    SweepFileKind Kind;
    std::string SweepOptions::*Target;
};
constexpr RoundFile RoundFiles[] = {
    {"--rounds", SweepFileKind::Rounds, &SweepOptions::RoundsFile},
    {"--round-metrics", SweepFileKind::RoundMetrics, &SweepOptions::RoundMetricsFile},
};
constexpr size_t RoundFileCount = std::size(RoundFiles);

// The files of an interrupted sweep, and how many of its runs (the first in
// run order) they hold in full.
struct FinishedRuns {
    std::string RunsFile;
    // Of each of RoundFiles: empty when the sweep wrote none, or it was lost.
    std::array<std::string, RoundFileCount> RoundsFiles;
    uint64_t Count = 0;
    std::optional<ClaimedFile> RunsClaim;
    std::array<std::optional<ClaimedFile>, RoundFileCount> RoundsClaims;
};

// The file that FILE.partial, or the temporary file FILE.tmp-XXXXXX, was written for.
std::optional<std::string> TargetOfUnfinished(const std::string& path) {
    if (path.ends_with(KeptSuffix)) return path.substr(0, path.size() - KeptSuffix.size());
    const size_t infix = path.rfind(TemporaryInfix);
    if (infix != std::string::npos && infix > 0 && path.size() == infix + TemporaryInfix.size() + 6)
        return path.substr(0, infix);
    return std::nullopt;
}

// An unfinished file's name as long as a directory takes may be its
// target's cut short (see NameBeside): it does not tell the target.
bool MayBeCutShort(const std::string& path) { return NameOf(path).size() >= LongestName; }

// Whether `name` is that of an unfinished file of the target named `target`.
bool NamesUnfinishedFileOf(const std::string& name, const std::string& target) {
    if (name == NameBeside(target, KeptSuffix)) return true;
    const std::string temporary = NameBeside(target, ".tmp-XXXXXX");
    return name.size() == temporary.size() && name.starts_with(temporary.substr(0, temporary.size() - 6));
}

// `roundsTargets` holds the target of each of RoundFiles, or nothing.
std::string ResumeCommand(const std::string& runsKept, const std::string& outTarget,
                          const std::array<std::string, RoundFileCount>& roundsTargets = {}) {
    std::string command = "groupsim-cli sweep --resume " + ShellQuoted(runsKept);
    if (!outTarget.empty()) command += " --out " + ShellQuoted(outTarget);
    for (size_t f = 0; f < RoundFileCount; ++f)
        if (!roundsTargets[f].empty())
            command += std::string(" ") + RoundFiles[f].Option + ' ' + ShellQuoted(roundsTargets[f]);
    return command;
}

std::array<std::string, RoundFileCount> RoundsTargets(const SweepOptions& options) {
    std::array<std::string, RoundFileCount> targets;
    for (size_t f = 0; f < RoundFileCount; ++f) targets[f] = options.*RoundFiles[f].Target;
    return targets;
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

// Whether `path` is a file of `kind` of the sweep whose first line is
// `comment`, which no other program is writing or finishing.
bool IsIdleFileOf(const std::string& path, SweepFileKind kind, const std::string& comment) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || ClaimedFile(path).InUse()) return false;
    try {
        const SweepFile file(path, true);
        return file.Kind() == kind && file.CommentLine() == comment;
    } catch (const std::exception&) {
        return false;
    }
}

// The unfinished files in `directory` of `kind` of the sweep whose first
// line is `comment`, and of the target named `target` where one is named,
// which no other program is writing or finishing; in order of their names.
std::vector<std::string> IdleUnfinishedFiles(const std::string& directory, SweepFileKind kind,
                                             const std::string& comment, const std::string& target) {
    std::vector<std::string> found;
    std::error_code error;
    const std::filesystem::path searched(directory);
    for (const auto& entry :
         std::filesystem::directory_iterator(directory.empty() ? "." : directory, error)) {
        const std::string name = entry.path().filename().string();
        if (!(target.empty() ? TargetOfUnfinished(name).has_value() : NamesUnfinishedFileOf(name, target)))
            continue;
        const std::string path = (searched / name).string();
        if (IsIdleFileOf(path, kind, comment)) found.push_back(path);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The target that the unfinished file `path` was written for, where the
// command does not name it with `option`.
std::string TargetNamedBy(const std::string& path, const std::string& option) {
    if (MayBeCutShort(path))
        throw UsageError("--resume: the name of " + QuotedPath(path) +
                         " may be that of its file cut short; name the file to write with " + option);
    return *TargetOfUnfinished(path);
}

// The unfinished file of `kind` (--rounds or --round-metrics) of the sweep
// whose first line is `comment` that holds the most runs in full: `rounds`
// itself where it is one, else one of ROUNDS.partial and ROUNDS.tmp-XXXXXX
// where ROUNDS is given, else any such file beside `runsFile`. Every one of
// them holds the same rows of a run; a resume that was killed leaves one
// beside those it finished from.
std::pair<std::string, uint64_t> FindUnfinishedRounds(SweepFileKind kind, const std::string& rounds,
                                                      const std::string& runsFile, const std::string& comment,
                                                      const SweepOptions& sweep, uint64_t planSize) {
    std::vector<std::string> found;
    if (!rounds.empty() && TargetOfUnfinished(rounds) && IsIdleFileOf(rounds, kind, comment)) {
        found.push_back(rounds);
    } else {
        const std::string target = rounds.empty() ? "" : FollowLinks(rounds);
        found = rounds.empty() ? IdleUnfinishedFiles(DirectoryOf(runsFile), kind, comment, "")
                               : IdleUnfinishedFiles(DirectoryOf(target.empty() ? rounds : target), kind,
                                                     comment, NameOf(target.empty() ? rounds : target));
    }
    std::pair<std::string, uint64_t> fullest;
    for (const std::string& path : found) {
        const uint64_t count = CountFinishedRuns(path, sweep, planSize);
        if (fullest.first.empty() || count > fullest.second) fullest = {path, count};
    }
    return fullest;
}

// Refuses a sweep that, interrupted, would find `kept`, where it keeps its
// output `label`, taken: by the unfinished file of another sweep, or by
// anything else. `target` is the output's own file.
void CheckKeptPathFree(const std::string& label, const std::string& kept, const std::string& target,
                       const SweepOptions& options) {
    struct stat status;
    if (lstat(kept.c_str(), &status) != 0) return;
    const std::string start = label + ": " + QuotedPath(kept);
    const std::string replaced = ", which this sweep would replace were it interrupted too; ";
    std::optional<SweepFile> file;
    try {
        file.emplace(kept, true);
    } catch (const std::exception&) {
        throw UsageError(start +
                         " is in the way of the file this sweep keeps if it is interrupted; remove "
                         "it, or choose another " +
                         label);
    }
    if (ClaimedFile(kept).InUse())
        throw UsageError(start + " is being finished by a sweep that is still running; let it finish first");
    if (file->Kind() == SweepFileKind::Runs)
        throw UsageError(start + " holds the finished runs of an interrupted sweep" + replaced +
                         "finish that sweep first with: " +
                         ResumeCommand(kept, MayBeCutShort(kept) ? options.OutFile : "") +
                         " (or remove the file)");
    const std::vector<std::string> runs =
        IdleUnfinishedFiles(DirectoryOf(kept), SweepFileKind::Runs, file->CommentLine(), "");
    if (runs.empty())
        throw UsageError(start + " holds the rounds of an interrupted sweep whose runs are not beside it" +
                         replaced + "remove it, or choose another " + label);
    std::array<std::string, RoundFileCount> targets;
    for (size_t f = 0; f < RoundFileCount; ++f)
        if (RoundFiles[f].Kind == file->Kind()) targets[f] = target;
    throw UsageError(start + " holds the rounds of an interrupted sweep" + replaced +
                     "finish that sweep first with: " + ResumeCommand(runs.front(), "", targets) +
                     " (or remove the file)");
}

// Once a resumed sweep's files are in place: the files it finished from,
// and the other unfinished files of the sweep for the same targets (those
// a killed resume leaves), hold nothing that these do not. An output that
// is not a regular file leaves them.
void RemoveSuperseded(const OutputFile& output, SweepFileKind kind, const std::string& comment,
                      const std::string& input, const std::optional<ClaimedFile>& claim) {
    if (output.IsStreamed()) return;
    if (!input.empty() && claim && claim->IsAt(input)) unlink(input.c_str());
    const std::string target = output.ReplacedPath();
    for (const std::string& path : IdleUnfinishedFiles(DirectoryOf(target), kind, comment, NameOf(target)))
        unlink(path.c_str());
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
        for (const std::string& file : finished->RoundsFiles)
            if (!file.empty()) outputs.AddInput("--resume", file);
    }
    // Open every output before the first run, so that a bad path fails at once.
    OutputFile& out =
        options.OutFile.empty() ? outputs.Add("the runs", "-") : outputs.Add("--out", options.OutFile);
    std::array<OutputFile*, RoundFileCount> rounds{};
    for (size_t f = 0; f < RoundFileCount; ++f)
        if (const std::string& target = options.*RoundFiles[f].Target; !target.empty())
            rounds[f] = &outputs.Add(RoundFiles[f].Option, target);
    OutputFile* const counts = rounds[0];
    OutputFile* const metrics = rounds[1];

    const std::string commentLine = comment.substr(0, comment.size() - 1);
    // Rounds without their rows could not be resumed.
    const bool keeps = !out.IsStreamed();
    const std::string outKept = out.KeptPath(KeptSuffix);
    std::array<std::string, RoundFileCount> roundsKept;
    for (size_t f = 0; f < RoundFileCount; ++f)
        if (rounds[f] && keeps) roundsKept[f] = rounds[f]->KeptPath(KeptSuffix);
    // A new sweep is not started over an interrupted one, which is to be
    // finished first; a resume keeps its files beside another's if it must.
    if (!finished && keeps) CheckKeptPathFree("--out", outKept, options.OutFile, options);
    for (size_t f = 0; f < RoundFileCount; ++f)
        if (!finished && !roundsKept[f].empty())
            CheckKeptPathFree(RoundFiles[f].Option, roundsKept[f], options.*RoundFiles[f].Target, options);
    if (!options.Seed) std::cerr << "seed: " << baseSeed << '\n';

    const int columns = plan.GroupColumns();
    out.Stream() << comment;
    WriteRunHeader(out.Stream(), columns, plan.HasPoints());
    if (counts) {
        counts->Stream() << comment;
        WriteRoundsHeader(counts->Stream(), columns);
    }
    if (metrics) {
        metrics->Stream() << comment;
        WriteRoundMetricsHeader(metrics->Stream(), columns);
    }
    uint64_t done = 0;
    if (finished) {
        SweepFile runsFile(finished->RunsFile, true);
        std::array<std::optional<SweepFile>, RoundFileCount> roundsFiles;
        for (size_t f = 0; f < RoundFileCount; ++f)
            if (rounds[f] && !finished->RoundsFiles[f].empty())
                roundsFiles[f].emplace(finished->RoundsFiles[f], true);
        for (; done < finished->Count; ++done) {
            const uint64_t number = *numbers.Next();
            runsFile.CopyRun(number, &out.Stream());
            for (size_t f = 0; f < RoundFileCount; ++f)
                if (roundsFiles[f]) {
                    roundsFiles[f]->CopyRun(number, &rounds[f]->Stream());
                    CheckRoundsOfLastRun(runsFile, *roundsFiles[f], number);
                }
        }
        numbers.Count -= done;
    }
    // Only now: an interruption before would keep less than the files taken
    // over, or files without their comment line, whose sweep nobody could tell.
    outputs.EndRecord();
    out.KeepIfInterrupted(KeptSuffix, finished && SameFile(outKept, finished->RunsFile));
    for (size_t f = 0; f < RoundFileCount; ++f)
        if (!roundsKept[f].empty())
            rounds[f]->KeepIfInterrupted(KeptSuffix,
                                         finished && SameFile(roundsKept[f], finished->RoundsFiles[f]));
    const std::string ofTotal = " of " + std::to_string(total) + " runs are done";
    const auto keptIn = [&](const std::string& kept) {
        return " and kept in " + QuotedPath(kept) + "; finish them with: " +
               ResumeCommand(kept, MayBeCutShort(kept) ? options.OutFile : "", RoundsTargets(options));
    };
    // Rows streamed to their reader are kept by the reader, not here.
    if (keeps)
        out.ReportIfInterrupted("groupsim-cli: interrupted; ", ofTotal + keptIn(outKept) + "\n",
                                ofTotal + keptIn(out.TemporaryPath()) + "\n");
    SetInterruptionCount(done);

    Progress progress(numbers.Count, !options.Quiet && MeterWanted(outputs.UseStandardOutput()));
    try {
        RunSweep(
            plan, std::move(numbers), options.Jobs,
            [&](const SweepRun& run, const RunResult& result) {
                WriteRunRow(out.Stream(), run, result, columns);
                if (counts) WriteRoundRows(counts->Stream(), run, result.Counts, columns);
                if (metrics) WriteRoundMetricsRows(metrics->Stream(), run, result.RoundMetrics, columns);
                outputs.EndRecord();
                SetInterruptionCount(++done);
                progress.Advance();
            },
            metrics != nullptr);
        progress.Finish();
        outputs.FinishAndCommit();
    } catch (const std::exception& error) {
        const std::string kept = out.KeepUnfinished();
        for (OutputFile* file : rounds)
            if (file) file->KeepUnfinished();
        if (kept.empty()) throw;
        throw std::runtime_error(std::string(error.what()) + "; " + std::to_string(done) + ofTotal +
                                 keptIn(kept));
    }
    if (finished) {
        RemoveSuperseded(out, SweepFileKind::Runs, commentLine, finished->RunsFile, finished->RunsClaim);
        for (size_t f = 0; f < RoundFileCount; ++f)
            if (rounds[f])
                RemoveSuperseded(*rounds[f], RoundFiles[f].Kind, commentLine, finished->RoundsFiles[f],
                                 finished->RoundsClaims[f]);
    }
    return 0;
}

// The sweep that `given.ResumeFile` is the unfinished --out file of, with
// its scenario files read again: they must still hold what they held.
int ResumeSweep(const SweepOptions& given) {
    const std::string& path = given.ResumeFile;
    FinishedRuns finished;
    finished.RunsFile = path;
    finished.RunsClaim.emplace(path);
    if (finished.RunsClaim->InUse())
        throw UsageError("--resume: " + QuotedPath(path) +
                         " is being written by a sweep that is still running; let it finish, or stop it and "
                         "finish what it keeps");
    const SweepFile runsFile(path, true);
    for (const RoundFile& kind : RoundFiles)
        if (runsFile.Kind() == kind.Kind)
            throw UsageError("--resume: " + Quoted(path) + " is a " + kind.Option +
                             " file; give the sweep's --out file");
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

    if (!TargetOfUnfinished(path) && given.OutFile.empty())
        throw UsageError("--resume: " + Quoted(path) +
                         " is not FILE.partial or FILE.tmp-XXXXXX; name the "
                         "file to write with --out");
    sweep.OutFile = given.OutFile.empty() ? TargetNamedBy(path, "--out") : given.OutFile;
    sweep.Jobs = given.Jobs;
    sweep.Quiet = given.Quiet;

    const uint64_t planSize = SweepPlan(sweep, *sweep.Seed).Size();
    finished.Count = CountFinishedRuns(path, sweep, planSize);
    for (size_t f = 0; f < RoundFileCount; ++f) {
        const RoundFile& kind = RoundFiles[f];
        const std::string& asked = given.*kind.Target;
        const auto [rounds, roundsCount] =
            FindUnfinishedRounds(kind.Kind, asked, path, comment, sweep, planSize);
        finished.RoundsFiles[f] = rounds;
        sweep.*kind.Target = !rounds.empty() && (asked.empty() || asked == rounds)
                                 ? TargetNamedBy(rounds, kind.Option)
                                 : asked;
        if (!rounds.empty()) {
            finished.RoundsClaims[f].emplace(rounds);
            if (finished.RoundsClaims[f]->InUse())
                throw UsageError("--resume: " + QuotedPath(rounds) +
                                 " is being written by a sweep that is still running; let it finish first");
        }
        // Rounds are kept for the runs whose every round came through, and none
        // where the file of the rounds was lost.
        if (!(sweep.*kind.Target).empty())
            finished.Count = rounds.empty() ? 0 : std::min(finished.Count, roundsCount);
    }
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
