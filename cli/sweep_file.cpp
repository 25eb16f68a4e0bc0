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
#include "runs/counts_table.h"
#include "runs/quoted.h"
#include "runs/selection_options.h"
#include "runs/sweep_lines.h"

namespace groupsim::cli {
using namespace runs;
namespace {

[[noreturn]] void FailToRead(const std::string& path, const InputFileError& error) {
    throw std::runtime_error("cannot read " + Quoted(path) + ": " + error.what());
}

RegularFile OpenForReading(const std::string& path) {
    try {
        return RegularFile(path);
    } catch (const InputFileError& error) {
        FailToRead(path, error);
    }
}

std::vector<std::string_view> SplitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        const size_t comma = text.find(',', start);
        fields.push_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

// A whole number as the sweep writes it: digits, no sign, no leading zero.
std::optional<uint64_t> WrittenNumber(std::string_view text) {
    if (text.empty() || text.size() > 18 || (text[0] == '0' && text.size() > 1)) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + uint64_t(c - '0');
    }
    return value;
}

// The stop rules that `text` names as StopRuleNames writes them; 0 when it names none.
uint8_t StopRulesNamed(std::string_view text) {
    for (int rules = 1; rules <= (RoundLimit | NoChange | Consensus); ++rules)
        if (StopRuleNames(uint8_t(rules)) == text) return uint8_t(rules);
    return 0;
}

// Whether a phase could have ended after `rounds` with `rules`, whatever its
// changes and counts were: every rule named could hold then, and those that
// hold whatever the counts are named.
bool PhaseEndAgrees(uint64_t rounds, uint8_t rules, int maxRounds) {
    if (rounds < 1 || rounds > uint64_t(maxRounds)) return false;
    const uint8_t possible = StopRulesAfter(int64_t(rounds), maxRounds, 0, 0, true);
    const uint8_t certain = StopRulesAfter(int64_t(rounds), maxRounds, 1, 1, false);
    return rules != 0 && (rules & ~possible) == 0 && (rules & certain) == certain;
}

// The phases a run of `playMode` goes through, in order.
std::vector<int> PhasesOf(int playMode) {
    if (playMode == play_mode::MoveChange) return {1, 2};
    return {playMode == play_mode::Move ? 1 : 2};
}

struct GroupCounts {
    bool Valid;
    bool Consensus;  // one group holds every agent
};

// The counts of a run's groups sum to its agents; columns beyond its groups are empty.
GroupCounts CheckGroupCounts(std::span<const std::string_view> fields, const WorldParams& params) {
    const int groups = SelectedScenario(params).GroupCount;
    const uint64_t population = uint64_t(PopulationOf(params));
    uint64_t sum = 0;
    bool consensus = false;
    for (size_t g = 0; g < fields.size(); ++g) {
        if (int(g) >= groups) {
            if (!fields[g].empty()) return {false, false};
            continue;
        }
        const std::optional<uint64_t> count = WrittenNumber(fields[g]);
        if (!count) return {false, false};
        sum += *count;
        consensus = consensus || *count == population;
    }
    return {sum == population, consensus};
}

// A share as the sweep writes it: empty, or a point and six digits.
bool WrittenShare(std::string_view text) {
    const size_t point = text.find('.');
    return text.empty() ||
           (point != std::string_view::npos && point > 0 && text.size() == point + 7 &&
            std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); }));
}

// like_share,interface, then clusters_g,largest_g of every group column:
// whole numbers for the run's groups, empty beyond them.
bool CheckMeasures(std::span<const std::string_view> fields, int groups) {
    if (!WrittenShare(fields[0]) || !WrittenShare(fields[1])) return false;
    for (size_t n = 2; n < fields.size(); ++n)
        if (int(n - 2) / 2 < groups ? !WrittenNumber(fields[n]) : !fields[n].empty()) return false;
    return true;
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
        words.resize(words.size() - 3);
    }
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
        if (!groups || *groups < 2 || *groups > uint64_t(MaxGroups))
            throw UsageError("the note of " + Quoted(scenario.Path) + " has no number of groups in 2.." +
                             std::to_string(MaxGroups));
        scenario.GroupCount = int(*groups);
        provenance.ScenarioFiles[scenario.Path] = std::move(scenario);
    }
    return provenance;
}

}  // namespace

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
    std::ostringstream runsHeader, roundsHeader;
    WriteRunHeader(runsHeader, plan_.GroupColumns());
    WriteRoundsHeader(roundsHeader, plan_.GroupColumns());
    header_ = line_ + '\n';
    if (header_ == runsHeader.str())
        kind_ = SweepFileKind::Runs;
    else if (header_ == roundsHeader.str())
        kind_ = SweepFileKind::Rounds;
    else
        FailAtLine("not the header of the sweep's --out or --rounds file");
    ReadRow();
}

SweepOptions SweepFile::ReadOptions() {
    if (!ReadLine(LongestSweepComment) || !line_.starts_with(SweepCommentStart))
        throw std::runtime_error(Quoted(path_) +
                                 " is not a file of groupsim-cli sweep: its first line is not \"" +
                                 std::string(SweepCommentStart) + "...\"");
    commentLine_ = line_;
    std::string problem = "no --seed";
    try {
        const ShellLine command = SplitShellLine(std::string_view(line_).substr(SweepCommentStart.size()));
        const Provenance provenance = ReadProvenance(command.Comment);
        version_ = provenance.Version;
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
        if (options.Seed) return options;
    } catch (const std::exception& error) {
        problem = error.what();
    }
    FailAtLine("not the command of a sweep (" + problem + ")");
}

std::string SweepFile::WholeSweepArguments() const {
    SweepOptions whole = options_;
    whole.Runs = RunSelection();
    return SweepCommentText(whole, *options_.Seed, version_);
}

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
        if (line_.size() + length > longest)
            throw std::runtime_error(Quoted(path_) + ", line " + std::to_string(lineNumber_ + 1) +
                                     ": longer than the " + std::to_string(longest) +
                                     " bytes of any line a sweep writes");
        line_.append(start, length);
        bufferStart_ += length;
        if (end) {
            ++bufferStart_;
            ++lineNumber_;
            hasLine_ = true;
            return true;
        }
    }
    hasLine_ = false;
    if (!line_.empty() && !mayEndEarly_)
        throw CutShort(Quoted(path_) + " is cut short: its last line, " + std::to_string(lineNumber_ + 1) +
                       ", has no line end");
    return false;
}

bool SweepFile::ReadRow() { return ReadLine(LongestSweepRow); }

void SweepFile::FailAtLine(const std::string& what) const {
    throw std::runtime_error(Quoted(path_) + ", line " + std::to_string(lineNumber_) + ": " + what);
}

std::optional<uint64_t> SweepFile::RunOfLine() const {
    if (!hasLine_) return std::nullopt;
    return WrittenNumber(std::string_view(line_).substr(0, line_.find(',')));
}

void SweepFile::CopyRun(uint64_t number, std::ostream* out) {
    const std::optional<uint64_t> found = RunOfLine();
    if (found != number) {
        const std::string run = "run " + std::to_string(number);
        if (!hasLine_) throw CutShort(Quoted(path_) + " is cut short: it ends before " + run);
        if (found > number)
            throw std::runtime_error(Quoted(path_) + " lacks " + run + ": line " +
                                     std::to_string(lineNumber_) + " holds run " + std::to_string(*found));
        FailAtLine("expected a row of " + run);
    }
    const SweepRun run = plan_.Run(number);
    if (kind_ == SweepFileKind::Rounds) return CopyRoundRows(run, out);
    CheckRunRow(run);
    if (out) *out << line_ << '\n';
    ReadRow();
}

void SweepFile::ExpectEnd() {
    if (hasLine_) FailAtLine("a row after the last of the file's runs");
}

void SweepFile::CheckRunRow(const SweepRun& run) const {
    const std::string malformed = "malformed row of run " + std::to_string(run.Number);
    std::ostringstream label;
    WriteRunLabel(label, run);
    label << ',';
    if (!line_.starts_with(label.str())) FailAtLine(malformed + " (its selections, replication or seed)");
    // move_rounds,move_stop,change_rounds,change_stop and the group counts,
    // then the settings (a scenario's name may hold commas), then the measures.
    const size_t resultFields = 4 + size_t(plan_.GroupColumns());
    std::string_view rest = std::string_view(line_).substr(label.str().size());
    size_t settingsStart = 0;
    for (size_t n = 0; n < resultFields && settingsStart != std::string_view::npos; ++n)
        settingsStart = rest.find(',', settingsStart + (n > 0));
    std::ostringstream settings;
    WriteRunSettings(settings, run.Params);
    const size_t measuresStart = settingsStart + settings.str().size();
    if (settingsStart == std::string_view::npos ||
        !rest.substr(settingsStart).starts_with(settings.str() + ','))
        FailAtLine(malformed + " (its settings beyond the panel)");
    const auto fields = SplitFields(rest.substr(0, settingsStart));
    const auto measures = SplitFields(rest.substr(measuresStart + 1));
    if (fields.size() != resultFields || measures.size() != 2 + 2 * size_t(plan_.GroupColumns()))
        FailAtLine(malformed + " (its number of fields)");
    const GroupCounts counts = CheckGroupCounts(std::span(fields).subspan(4), run.Params);
    if (!counts.Valid) FailAtLine(malformed + " (its group counts)");
    if (!CheckMeasures(measures, SelectedScenario(run.Params).GroupCount))
        FailAtLine(malformed + " (its spatial measures)");
    const std::vector<int> phases = PhasesOf(run.Params.PlayMode);
    for (int phase : {1, 2}) {
        const std::string_view rounds = fields[2 * size_t(phase) - 2], stop = fields[2 * size_t(phase) - 1];
        const bool ran = std::find(phases.begin(), phases.end(), phase) != phases.end();
        const std::optional<uint64_t> roundCount = WrittenNumber(rounds);
        const uint8_t rules = StopRulesNamed(stop);
        // The row's counts are those after the last phase, which ended in
        // consensus exactly when one group has every agent.
        const bool ended = roundCount && PhaseEndAgrees(*roundCount, rules, run.Params.MaxRounds) &&
                           (phase != phases.back() || bool(rules & Consensus) == counts.Consensus);
        if (ran ? !ended : !rounds.empty() || !stop.empty())
            FailAtLine(malformed + " (its " + PhaseName(phase) + " phase)");
    }
}

void SweepFile::CopyRoundRows(const SweepRun& run, std::ostream* out) {
    const std::string prefix = std::to_string(run.Number) + ',';
    const std::string malformed = "malformed row of run " + std::to_string(run.Number);
    const std::vector<int> phases = PhasesOf(run.Params.PlayMode);
    size_t phase = 0;
    uint64_t round = 0, previousChanges = 0;
    bool started = false, stopped = false;
    // A phase runs rounds 0, 1, 2, ... until a stop rule holds after a round:
    // rows that end anywhere else were cut.
    for (; hasLine_ && line_.starts_with(prefix); ReadRow()) {
        if (stopped) {
            ++phase;
            started = stopped = false;
        }
        const auto fields = SplitFields(std::string_view(line_).substr(prefix.size()));
        // phase,round,changes, then the group counts
        if (fields.size() != 3 + size_t(plan_.GroupColumns()))
            FailAtLine(malformed + " (its number of fields)");
        const uint64_t expectedRound = started ? round + 1 : 0;
        if (phase == phases.size() || fields[0] != PhaseName(phases[phase]) ||
            WrittenNumber(fields[1]) != expectedRound)
            FailAtLine(malformed + " (not its next round)");
        round = expectedRound;
        started = true;
        const std::optional<uint64_t> changes = WrittenNumber(fields[2]);
        if (round == 0 ? !fields[2].empty() : !changes) FailAtLine(malformed + " (its changes)");
        const GroupCounts counts = CheckGroupCounts(std::span(fields).subspan(3), run.Params);
        if (!counts.Valid) FailAtLine(malformed + " (its group counts)");
        stopped = round >= 1 && StopRulesAfter(int64_t(round), run.Params.MaxRounds, int64_t(*changes),
                                               int64_t(previousChanges), counts.Consensus) != 0;
        previousChanges = changes.value_or(0);
        if (out) *out << line_ << '\n';
    }
    if (stopped && phase + 1 == phases.size()) return;
    const int unfinished = stopped ? phases[phase + 1] : phases[phase];
    const std::string message = Quoted(path_) + " is cut short: the rows of run " +
                                std::to_string(run.Number) + " stop at " +
                                (hasLine_ ? "line " + std::to_string(lineNumber_) : "the end of the file") +
                                ", before its " + PhaseName(unfinished) + " phase ended";
    if (hasLine_) throw std::runtime_error(message);
    throw CutShort(message);
}

}  // namespace groupsim::cli
