#include "runs/sweeps/sweep_lines.h"

#include <algorithm>
#include <optional>
#include <span>
#include <sstream>

#include "model/scenario.h"
#include "model/stop_rules.h"
#include "runs/options/usage_error.h"
#include "runs/records/counts_table.h"

namespace groupsim::runs {

std::string SweepCommentLine(const SweepOptions& options, uint32_t seed, const std::string& version) {
    std::string line = std::string(SweepCommentStart) + SweepCommentText(options, seed, version) + '\n';
    if (line.size() - 1 > LongestSweepComment)
        throw UsageError(
            "the sweep's command and notes take " + std::to_string(line.size() - 1) +
            " bytes, more than the " + std::to_string(LongestSweepComment) +
            " its files' first line may hold" +
            (options.Design ? " (the plan's text, escaped, is most of them: split the plan)" : ""));
    return line;
}

namespace {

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

// The counts of the run's groups, which sum to its agents, from the group
// columns, which are empty beyond its groups.
std::optional<std::vector<uint64_t>> GroupCounts(std::span<const std::string_view> fields, int groups,
                                                 uint64_t population) {
    std::vector<uint64_t> counts;
    uint64_t sum = 0;
    for (size_t g = 0; g < fields.size(); ++g) {
        if (int(g) >= groups) {
            if (!fields[g].empty()) return std::nullopt;
            continue;
        }
        const std::optional<uint64_t> count = WrittenNumber(fields[g]);
        if (!count) return std::nullopt;
        sum += *count;
        counts.push_back(*count);
    }
    if (sum != population) return std::nullopt;
    return counts;
}

bool IsConsensus(const std::vector<uint64_t>& counts, uint64_t population) {
    return std::find(counts.begin(), counts.end(), population) != counts.end();
}

// A share as the sweep writes it, in millionths: a point and six digits,
// from 0.000000 to 1.000000. Empty where it is undefined.
struct WrittenShare {
    bool Valid = false;
    std::optional<int64_t> Millionths;
};

WrittenShare ReadShare(std::string_view text) {
    if (text.empty()) return {true, std::nullopt};
    if (text.size() != 8 || (text[0] != '0' && text[0] != '1') || text[1] != '.') return {};
    int64_t value = text[0] - '0';
    for (char c : text.substr(2)) {
        if (c < '0' || c > '9') return {};
        value = value * 10 + (c - '0');
    }
    if (value > 1000000) return {};
    return {true, value};
}

// The parts in least..most out of `whole` that a share written as
// `millionths` can be: it is rounded to the nearest millionth, and both ends
// are taken, so that a tie may go either way.
std::pair<int64_t, int64_t> PartsPossible(int64_t millionths, int64_t whole, int64_t least, int64_t most) {
    const int64_t low = (2 * millionths - 1) * whole, high = (2 * millionths + 1) * whole;
    return {std::max(least, low <= 0 ? 0 : (low + 1999999) / 2000000), std::min(most, high / 2000000)};
}

// The spatial measures of a run's row against its final counts and its
// world (see model/spatial_measures.h for what they are). A share that is
// below 1 is at most 1 - 1/(8 N) for like shares of N agents (an agent's
// share falls short of 1 by an eighth at least), and an interface above 0 at
// least 1/(2 N) (there are at most 2 N edges between agents). In a full
// world (sides of 35 or more) every agent has its 8 neighbours: the like
// share is a whole number of same-group pairs over 4 N, the interface a
// whole number of differing edges over 2 N, and twice the one plus the
// other is 1 plus the share of diagonal pairs of one group, within 1..2.
bool MeasuresAgree(std::span<const std::string_view> fields, const std::vector<uint64_t>& counts,
                   const WorldParams& params) {
    const WrittenShare like = ReadShare(fields[0]), interface = ReadShare(fields[1]);
    if (!like.Valid || !interface.Valid) return false;
    const int64_t agents = PopulationOf(params);
    const bool full = agents == int64_t(params.Width) * params.Height;
    const auto occupied =
        std::count_if(counts.begin(), counts.end(), [](uint64_t count) { return count > 0; });
    bool touching = false;  // two agents share an edge
    for (size_t n = 2; n < fields.size(); ++n) {
        const size_t g = (n - 2) / 2;
        if (g >= counts.size()) {
            if (!fields[n].empty()) return false;
            continue;
        }
        if (n % 2 == 1) continue;
        const std::optional<uint64_t> clusters = WrittenNumber(fields[n]),
                                      largest = WrittenNumber(fields[n + 1]);
        if (!clusters || !largest) return false;
        const uint64_t count = counts[g];
        if (count == 0 ? *clusters != 0 || *largest != 0
                       : *clusters < 1 || *clusters > count || *largest < 1 ||
                             *largest > count - *clusters + 1 || *largest * *clusters < count)
            return false;
        // A full world of one group is one cluster.
        if (full && count == uint64_t(agents) && *clusters != 1) return false;
        touching = touching || *largest > 1;
    }
    if (occupied == 1) {
        if (like.Millionths.value_or(1000000) != 1000000 || interface.Millionths.value_or(0) != 0)
            return false;
    }
    // No agent beside another leaves both undefined; a like share needs a neighbour, an interface an edge.
    if (!like.Millionths && interface.Millionths) return false;
    if (touching && (!like.Millionths || !interface.Millionths)) return false;
    if (full) {
        if (!like.Millionths || !interface.Millionths) return false;
        const bool one = occupied == 1;
        const auto sameGroupPairs = PartsPossible(*like.Millionths, 4 * agents, one ? 4 * agents : 0,
                                                  one ? 4 * agents : 4 * agents - 1);
        const auto differingEdges =
            PartsPossible(*interface.Millionths, 2 * agents, one ? 0 : 1, one ? 0 : 2 * agents);
        return sameGroupPairs.first <= sameGroupPairs.second &&
               differingEdges.first <= differingEdges.second &&
               sameGroupPairs.first + differingEdges.first <= 4 * agents &&
               sameGroupPairs.second + differingEdges.second >= 2 * agents;
    }
    const auto between = [](int64_t millionths, int64_t whole) {
        return millionths == 0 || millionths == 1000000 ||
               ((2 * millionths + 1) * whole >= 2000000 && (2000000 - 2 * millionths + 1) * whole >= 2000000);
    };
    return (!like.Millionths || between(*like.Millionths, 8 * agents)) &&
           (!interface.Millionths || between(*interface.Millionths, 2 * agents));
}

}  // namespace

std::optional<uint64_t> WrittenNumber(std::string_view text) {
    if (text.empty() || text.size() > 18 || (text[0] == '0' && text.size() > 1)) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + uint64_t(c - '0');
    }
    return value;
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

RunEnding CheckRunRow(const SweepPlan& plan, const SweepRun& run, std::string_view row) {
    const std::string malformed = "malformed row of run " + std::to_string(run.Number);
    const auto fail = [&](const std::string& what) { throw MalformedRow(malformed + " (" + what + ")"); };
    std::ostringstream label;
    WriteRunLabel(label, run);
    label << ',';
    if (!row.starts_with(label.str())) fail("its selections, replication or seed");
    // move_rounds,move_stop,change_rounds,change_stop and the group counts,
    // then the settings (a scenario's name may hold commas), then the measures.
    const size_t groupColumns = size_t(plan.GroupColumns());
    const size_t resultFields = 4 + groupColumns;
    const std::string_view rest = row.substr(label.str().size());
    size_t settingsStart = 0;
    for (size_t n = 0; n < resultFields && settingsStart != std::string_view::npos; ++n)
        settingsStart = rest.find(',', settingsStart + (n > 0));
    std::ostringstream settings;
    WriteRunSettings(settings, run.Params);
    if (settingsStart == std::string_view::npos ||
        !rest.substr(settingsStart).starts_with(settings.str() + ','))
        fail("its settings beyond the panel");
    const size_t measuresStart = settingsStart + settings.str().size();
    const auto fields = SplitFields(rest.substr(0, settingsStart));
    const auto measures = SplitFields(rest.substr(measuresStart + 1));
    if (fields.size() != resultFields || measures.size() != 2 + 2 * groupColumns)
        fail("its number of fields");
    const uint64_t population = uint64_t(PopulationOf(run.Params));
    const std::optional<std::vector<uint64_t>> counts =
        GroupCounts(std::span(fields).subspan(4), SelectedScenario(run.Params).GroupCount, population);
    if (!counts) fail("its group counts");
    if (!MeasuresAgree(measures, *counts, run.Params)) fail("its spatial measures");
    RunEnding ending;
    ending.Counts = *counts;
    const std::vector<int> phases = PhasesOf(run.Params.PlayMode);
    for (int phase : {1, 2}) {
        const std::string_view rounds = fields[2 * size_t(phase) - 2], stop = fields[2 * size_t(phase) - 1];
        const bool ran = std::find(phases.begin(), phases.end(), phase) != phases.end();
        const std::optional<uint64_t> roundCount = WrittenNumber(rounds);
        const uint8_t rules = StopRulesNamed(stop);
        // The row's counts are those after the last phase, which ended in
        // consensus exactly when one group has every agent.
        const bool ended =
            roundCount && PhaseEndAgrees(*roundCount, rules, run.Params.MaxRounds) &&
            (phase != phases.back() || bool(rules & Consensus) == IsConsensus(*counts, population));
        if (ran ? !ended : !rounds.empty() || !stop.empty())
            fail("its " + std::string(PhaseName(phase)) + " phase");
        if (ran) {
            ending.Rounds[size_t(phase) - 1] = *roundCount;
            ending.StopRules[size_t(phase) - 1] = rules;
        }
    }
    return ending;
}

RoundRowsCheck::RoundRowsCheck(const SweepPlan& plan, const SweepRun& run)
    : run_(run),
      groupColumns_(size_t(plan.GroupColumns())),
      groups_(SelectedScenario(run.Params).GroupCount),
      population_(uint64_t(PopulationOf(run.Params))),
      prefix_(std::to_string(run.Number) + ','),
      malformed_("malformed row of run " + std::to_string(run.Number)),
      phases_(PhasesOf(run.Params.PlayMode)) {}

bool RoundRowsCheck::IsOfRun(std::string_view row) const { return row.starts_with(prefix_); }

void RoundRowsCheck::Add(std::string_view row) {
    const auto fail = [&](const std::string& what) { throw MalformedRow(malformed_ + " (" + what + ")"); };
    if (!IsOfRun(row)) fail("not its run");
    if (stopped_) {
        ++phase_;
        started_ = stopped_ = false;
    }
    // phase,round,changes, then the group counts
    const auto fields = SplitFields(row.substr(prefix_.size()));
    if (fields.size() != 3 + groupColumns_) fail("its number of fields");
    const uint64_t expectedRound = started_ ? round_ + 1 : 0;
    if (phase_ == phases_.size() || fields[0] != PhaseName(phases_[phase_]) ||
        WrittenNumber(fields[1]) != expectedRound)
        fail("not its next round");
    const std::optional<uint64_t> changes = WrittenNumber(fields[2]);
    if (expectedRound == 0 ? !fields[2].empty() : !changes || *changes > population_) fail("its changes");
    const std::optional<std::vector<uint64_t>> counts =
        GroupCounts(std::span(fields).subspan(3), groups_, population_);
    if (!counts) fail("its group counts");
    // A phase starts from the world the one before left; moves take no agent
    // to another group, and each change takes one agent from one group to another.
    if (!counts_.empty()) {
        uint64_t moved = 0;
        for (size_t g = 0; g < counts->size(); ++g)
            moved += (*counts)[g] > counts_[g] ? (*counts)[g] - counts_[g] : counts_[g] - (*counts)[g];
        const bool moving = phases_[phase_] == 1;
        if (moved > (expectedRound == 0 || moving ? 0 : 2 * *changes))
            fail("its group counts against the last round's");
    }
    round_ = expectedRound;
    started_ = true;
    counts_ = *counts;
    const uint8_t rules = round_ >= 1
                              ? StopRulesAfter(int64_t(round_), run_.Params.MaxRounds, int64_t(*changes),
                                               int64_t(previousChanges_), IsConsensus(*counts, population_))
                              : 0;
    stopped_ = rules != 0;
    previousChanges_ = changes.value_or(0);
    const size_t index = size_t(phases_[phase_]) - 1;
    ending_.Rounds[index] = round_;
    ending_.StopRules[index] = rules;
    ending_.Counts = *counts;
}

int RoundRowsCheck::UnfinishedPhase() const {
    if (!started_) return phases_[phase_];
    if (!stopped_) return phases_[phase_];
    return phase_ + 1 < phases_.size() ? phases_[phase_ + 1] : 0;
}

void CheckSameEnding(const SweepRun& run, const RunEnding& row, const RunEnding& rounds) {
    std::string what;
    for (int phase : {1, 2}) {
        const size_t index = size_t(phase) - 1;
        if (row.Rounds[index] != rounds.Rounds[index] || row.StopRules[index] != rounds.StopRules[index])
            what = "how its " + std::string(PhaseName(phase)) + " phase ended";
    }
    if (what.empty() && row.Counts != rounds.Counts) what = "its final group counts";
    if (!what.empty())
        throw MalformedRow("the rows of run " + std::to_string(run.Number) +
                           " do not agree with its rounds (" + what + ")");
}

}  // namespace groupsim::runs
