/*
 * Reads a sweep's output file back one run at a time and checks it against the sweep its own first
 * line describes. The constructor parses that comment line into options, builds the plan from
 * them, and tells the kind of file by its header. From then on one line is held read ahead:
 * CopyRun expects it to start the wanted run, checks and copies the run's rows, and leaves the
 * first line after them for the next call. Runs must therefore be asked for in file order, with
 * ExpectEnd after the last. Rows are written out as they pass their check, so a run that fails
 * part way may already have left rows in the output.
 */
#include "cli/sweep_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "cli/shell_words.h"
#include "cli/sweep_arguments.h"
#include "model/scenario.h"
#include "runs/options/quoted.h"
#include "runs/options/selection_options.h"
#include "runs/records/counts_table.h"
#include "runs/sweeps/round_metrics_rows.h"
#include "runs/sweeps/sweep_lines.h"

namespace groupsim::cli {
using namespace runs;
namespace {

[[noreturn]] void FailToRead(const std::string& path, const InputFileError& error) {
    throw std::runtime_error("cannot read " + Quoted(path) + ": " + error.what());
}

// The constructor opens the file in its initializer list, so the error is turned into one that
// names the path here.
RegularFile OpenForReading(const std::string& path) {
    try {
        return RegularFile(path);
    } catch (const InputFileError& error) {
        FailToRead(path, error);
    }
}

struct Provenance {
    std::string Version;  // empty for a file of a version that wrote no notes
    // The scenario files by path: their name and group count, which is what
    // a sweep's rows show of them.
    std::map<std::string, Scenario> ScenarioFiles;
    std::optional<std::pair<std::string, std::string>> Plan;  // its path and its text
};

// The notes of a comment line (see ProvenanceNotes).
Provenance ReadProvenance(std::string_view comment) {
    // Words are taken off both ends, the version from the front and the plan's three from the
    // back, so that what remains must be whole notes of scenario files.
    std::vector<std::string> words = SplitShellWords(comment);
    Provenance provenance;
    if (!words.empty() && words.front().starts_with("groupsim=")) {
        provenance.Version = words.front().substr(9);
        words.erase(words.begin());
    }
    // A design's note comes last: plan=PATH sha256=HEX text=TEXT.
    if (words.size() >= 3 && words[words.size() - 3].starts_with("plan=")) {
        if (!words[words.size() - 1].starts_with("text="))
            throw UsageError("the note of the plan lacks text=");
        provenance.Plan.emplace(words[words.size() - 3].substr(5), words[words.size() - 1].substr(5));
        // Without this the plan's three words would be counted as part of a scenario note.
        words.resize(words.size() - 3);
    }
    // The keys must come in this order in each note. No words at all is fine and gives an empty
    // map; six words would be one note and half of another, and are refused.
    const std::array<std::string_view, 4> keys = {"scenario=", "sha256=", "name=", "groups="};
    if (words.size() % keys.size() != 0) throw UsageError("its notes of scenario files are cut short");
    for (size_t note = 0; note < words.size(); note += keys.size()) {
        std::array<std::string, 4> values;
        for (size_t k = 0; k < keys.size(); ++k) {
            if (!words[note + k].starts_with(keys[k]))
                throw UsageError("a note of a scenario file lacks " + std::string(keys[k]));
            values[k] = words[note + k].substr(keys[k].size());
        }
        Scenario scenario;
        scenario.Path = values[0];
        scenario.Sha256 = values[1];
        scenario.Name = values[2];
        const std::optional<uint64_t> groups = WrittenNumber(values[3]);
        if (scenario.Sha256.size() != 64 ||
            scenario.Sha256.find_first_not_of("0123456789abcdef") != std::string::npos)
            throw UsageError("the note of " + Quoted(scenario.Path) + " has no SHA-256");
        // The range check comes before the cast below, so the number is known to fit an int.
        if (!groups || *groups < 2 || *groups > uint64_t(MaxGroups))
            throw UsageError("the note of " + Quoted(scenario.Path) + " has no number of groups in 2.." +
                             std::to_string(MaxGroups));
        scenario.GroupCount = int(*groups);
        // A path noted twice keeps its last note.
        provenance.ScenarioFiles[scenario.Path] = std::move(scenario);
    }
    return provenance;
}

}  // namespace

// The initializers rely on the order in which the class declares its members. ReadOptions already
// uses the path, the open file, the buffer and the line state, and sets the comment line and
// version, so all of these must be declared before options_; otherwise their own initialization
// would come later and undo its work. The plan comes after options_, whose Seed ReadOptions
// guarantees to be set.
SweepFile::SweepFile(std::string path, bool mayEndEarly)
    : path_(std::move(path)),
      mayEndEarly_(mayEndEarly),
      file_(OpenForReading(path_)),
      buffer_(1 << 16),
      options_(ReadOptions()),
      plan_(options_, *options_.Seed) {
    try {
        CheckRunsInPlan(options_.Runs, plan_.Size());
    } catch (const UsageError& error) {
        FailAtLine("not the command of a sweep (" + std::string(error.what()) + ")");
    }
    if (!ReadRow()) throw CutShort(Quoted(path_) + " is cut short: it ends after its comment line");
    // The expected headers depend on the plan's group columns and, for the runs file, on whether
    // it has points, so they are written afresh for this plan and compared whole.
    std::ostringstream runsHeader, roundsHeader, metricsHeader;
    WriteRunHeader(runsHeader, plan_.GroupColumns(), plan_.HasPoints());
    WriteRoundsHeader(roundsHeader, plan_.GroupColumns());
    WriteRoundMetricsHeader(metricsHeader, plan_.GroupColumns());
    header_ = line_ + '\n';
    if (header_ == runsHeader.str())
        kind_ = SweepFileKind::Runs;
    else if (header_ == roundsHeader.str())
        kind_ = SweepFileKind::Rounds;
    else if (header_ == metricsHeader.str())
        kind_ = SweepFileKind::RoundMetrics;
    else
        FailAtLine("not the header of the sweep's --out, --rounds or --round-metrics file");
    // Reads ahead the first row for CopyRun. The result can be ignored because hasLine_ keeps it:
    // a file without rows fails only when a run is asked of it.
    ReadRow();
}

SweepOptions SweepFile::ReadOptions() {
    if (!ReadLine(LongestSweepComment) || !line_.starts_with(SweepCommentStart))
        throw std::runtime_error(Quoted(path_) +
                                 " is not a file of groupsim-cli sweep: its first line is not \"" +
                                 std::string(SweepCommentStart) + "...\"");
    commentLine_ = line_;
    // The message for a command that parses but gives no seed; an exception below replaces it.
    std::string problem = "no --seed";
    try {
        const ShellLine command = SplitShellLine(std::string_view(line_).substr(SweepCommentStart.size()));
        const Provenance provenance = ReadProvenance(command.Comment);
        version_ = provenance.Version;
        // Both lookups refer to the local provenance, so they must not be used after this block. A
        // path without a note is an error rather than a reason to open the file.
        const KnownInputs known{[&provenance](const std::string& path) {
                                    const auto note = provenance.ScenarioFiles.find(path);
                                    if (note == provenance.ScenarioFiles.end())
                                        throw UsageError("no note of the scenario file " + Quoted(path));
                                    return note->second;
                                },
                                [&provenance](const std::string& path) {
                                    if (!provenance.Plan || provenance.Plan->first != path)
                                        throw UsageError("no note of the plan " + Quoted(path));
                                    return provenance.Plan->second;
                                }};
        SweepOptions options = ParseSweepOptions(command.Words, &known);
        // The constructor and WholeSweepArguments dereference Seed unchecked, so options without
        // one never leave this function.
        if (options.Seed) return options;
    } catch (const std::exception& error) {
        problem = error.what();
    }
    FailAtLine("not the command of a sweep (" + problem + ")");
}

std::string SweepFile::WholeSweepArguments() const {
    SweepOptions whole = options_;
    // A default selection takes the place of the file's own part. The seed and the version stay
    // those of the file, so parts of one sweep can give the same text.
    whole.Runs = RunSelection();
    return SweepCommentText(whole, *options_.Seed, version_);
}

// A line may span several buffer fills, so it is gathered in line_ piece by piece. With "12,a" at
// the end of one fill and "b" and a line end at the start of the next, the first pass appends
// "12,a" and empties the buffer, and the second appends "b" and returns.
bool SweepFile::ReadLine(size_t longest) {
    line_.clear();
    for (;;) {
        if (bufferStart_ == bufferEnd_) {
            try {
                bufferEnd_ = file_.Read(buffer_.data(), buffer_.size());
            } catch (const InputFileError& error) {
                FailToRead(path_, error);
            }
            bufferStart_ = 0;
            if (bufferEnd_ == 0) break;
        }
        const char* start = buffer_.data() + bufferStart_;
        const char* end = static_cast<const char*>(std::memchr(start, '\n', bufferEnd_ - bufferStart_));
        const size_t length = size_t((end ? end : buffer_.data() + bufferEnd_) - start);
        // Checked before appending, so line_ never grows past the limit even if the file has no
        // line ends. With a limit of 10 and 8 bytes gathered, a piece of 5 is refused. The line is
        // not counted yet, hence the + 1.
        if (line_.size() + length > longest)
            throw std::runtime_error(Quoted(path_) + ", line " + std::to_string(lineNumber_ + 1) +
                                     ": longer than the " + std::to_string(longest) +
                                     " bytes of any line a sweep writes");
        line_.append(start, length);
        bufferStart_ += length;
        if (end) {
            // Steps over the line end, which is not kept in line_.
            ++bufferStart_;
            ++lineNumber_;
            hasLine_ = true;
            return true;
        }
    }
    // An unended last line may still be in line_, so callers must go by hasLine_ and not by the
    // text.
    hasLine_ = false;
    if (!line_.empty() && !mayEndEarly_)
        throw CutShort(Quoted(path_) + " is cut short: its last line, " + std::to_string(lineNumber_ + 1) +
                       ", has no line end");
    return false;
}

bool SweepFile::ReadRow() { return ReadLine(LongestSweepRow); }

// Names the last complete line read, which is the one read ahead, or the file's last line once the
// end is reached.
void SweepFile::FailAtLine(const std::string& what) const {
    throw std::runtime_error(Quoted(path_) + ", line " + std::to_string(lineNumber_) + ": " + what);
}

std::optional<uint64_t> SweepFile::RunOfLine() const {
    if (!hasLine_) return std::nullopt;
    // A row "12,0,5" gives 12. Without a comma, find returns npos and the whole line is taken as
    // the number.
    return WrittenNumber(std::string_view(line_).substr(0, line_.find(',')));
}

void SweepFile::CopyRun(uint64_t number, std::ostream* out) {
    const std::optional<uint64_t> found = RunOfLine();
    // An empty optional differs from every number, so the end of the file and an unreadable number
    // both land here.
    if (found != number) {
        const std::string run = "run " + std::to_string(number);
        if (!hasLine_) throw CutShort(Quoted(path_) + " is cut short: it ends before " + run);
        // An empty optional compares less than any number. When run 5 is wanted, a row of run 7
        // means that 5 is missing, while a row of run 3 or one without a number falls through to
        // the general message.
        if (found > number)
            throw std::runtime_error(Quoted(path_) + " lacks " + run + ": line " +
                                     std::to_string(lineNumber_) + " holds run " + std::to_string(*found));
        FailAtLine("expected a row of " + run);
    }
    const SweepRun run = plan_.Run(number);
    if (kind_ == SweepFileKind::Rounds) return CopyRoundRows(run, out);
    if (kind_ == SweepFileKind::RoundMetrics) return CopyRoundMetricsRows(run, out);
    try {
        lastEnding_ = CheckRunRow(plan_, run, line_);
    } catch (const MalformedRow& error) {
        FailAtLine(error.what());
    }
    if (out) *out << line_ << '\n';
    // Must come last, as it overwrites line_. It can throw about the following line when this
    // run's row is already written.
    ReadRow();
}

void SweepFile::ExpectEnd() {
    if (hasLine_) FailAtLine("a row after the last of the file's runs");
}

// The check decides where the run ends: the first line it does not count as its own stays in
// line_, unchecked, for the next CopyRun.
template <class RowsCheck>
void SweepFile::CopyRowsOfRun(RowsCheck& rows, std::ostream* out) {
    for (; hasLine_ && rows.IsOfRun(line_); ReadRow()) {
        try {
            rows.Add(line_);
        } catch (const MalformedRow& error) {
            FailAtLine(error.what());
        }
        if (out) *out << line_ << '\n';
    }
}

void SweepFile::CopyRoundRows(const SweepRun& run, std::ostream* out) {
    RoundRowsCheck rows(plan_, run);
    CopyRowsOfRun(rows, out);
    // A phase runs rounds 0, 1, 2, ... until a stop rule holds after a round:
    // rows that end anywhere else were cut.
    const int unfinished = rows.UnfinishedPhase();
    if (unfinished == 0) {
        lastEnding_ = rows.Ending();
        return;
    }
    const std::string message = Quoted(path_) + " is cut short: the rows of run " +
                                std::to_string(run.Number) + " stop at " +
                                (hasLine_ ? "line " + std::to_string(lineNumber_) : "the end of the file") +
                                ", before its " + PhaseName(unfinished) + " phase ended";
    // Rows that stop early with another line after them cannot come from a file that merely ended
    // too soon, so this is not a CutShort and callers can tell the two apart.
    if (hasLine_) throw std::runtime_error(message);
    throw CutShort(message);
}

void SweepFile::CopyRoundMetricsRows(const SweepRun& run, std::ostream* out) {
    RoundMetricsRowsCheck rows(plan_, run);
    CopyRowsOfRun(rows, out);
    // Only the next run's row, or the end of a finished file, ends a run's
    // rows: an unfinished file may have been cut after any round.
    if (!hasLine_ && mayEndEarly_)
        throw CutShort(Quoted(path_) + " may be cut short in the rows of run " + std::to_string(run.Number));
    if (!rows.Complete())
        FailAtLine("the rows of run " + std::to_string(run.Number) +
                   " end before its every phase had a round");
    // These rows give only the rounds of each phase. The rest of the ending stays empty, which is
    // why CheckRoundsOfLastRun compares nothing but rounds for this kind of file.
    lastEnding_ = {rows.Rounds(), {}, {}};
}

// Works on what the last CopyRun left in each file, so both must have just read the run `number`.
// The plan is taken from `runs` alone.
void CheckRoundsOfLastRun(const SweepFile& runs, const SweepFile& rounds, uint64_t number) {
    try {
        if (rounds.Kind() == SweepFileKind::RoundMetrics)
            return CheckSameRounds(runs.Plan().Run(number), runs.LastEnding(), rounds.LastEnding().Rounds);
        CheckSameEnding(runs.Plan().Run(number), runs.LastEnding(), rounds.LastEnding());
    } catch (const MalformedRow& error) {
        // The mismatch lies between two files, so the error names both and not a line.
        throw std::runtime_error(
            Quoted(rounds.Path()) + " is not the " +
            (rounds.Kind() == SweepFileKind::RoundMetrics ? "--round-metrics" : "--rounds") + " file of " +
            Quoted(runs.Path()) + ": " + error.what());
    }
}

}  // namespace groupsim::cli
