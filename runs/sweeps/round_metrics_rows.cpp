/*
 * Checks the text rows of one run's round metrics as a stream, keeping no row but only the phase
 * it is in and the last round seen in each phase. Add takes the rows in file order and throws at
 * the first that does not follow on from those before it. After the last row, Complete tells
 * whether each phase got past its round 0, and CheckSameRounds compares the rounds reached with
 * those that the run's own row names.
 */
#include "runs/sweeps/round_metrics_rows.h"

#include "model/scenario.h"
#include "runs/records/counts_table.h"

namespace groupsim::runs {
namespace {

// A share as WriteShare writes it, 0.000000 to 1.000000, or empty where it is undefined.
bool IsShare(std::string_view text) {
    if (text.empty()) return true;
    if (text.size() != 8 || text[1] != '.' || (text[0] != '0' && text[0] != '1')) return false;
    // With a leading 1 each decimal must be 0, so 1.000000 passes and 1.000001, which has the
    // right shape, does not.
    for (char c : text.substr(2))
        if (c < '0' || c > '9' || (text[0] == '1' && c != '0')) return false;
    return true;
}

}  // namespace

// The comma is part of the prefix, so that run 1 does not claim the rows of run 12.
RoundMetricsRowsCheck::RoundMetricsRowsCheck(const SweepPlan& plan, const SweepRun& run)
    : number_(run.Number),
      groupColumns_(size_t(plan.GroupColumns())),
      groups_(SelectedScenario(run.Params).GroupCount),
      population_(uint64_t(PopulationOf(run.Params))),
      prefix_(std::to_string(run.Number) + ',') {
    if (run.Params.PlayMode == play_mode::MoveChange)
        phases_ = {1, 2};
    else
        phases_ = {run.Params.PlayMode == play_mode::Move ? 1 : 2};
}

bool RoundMetricsRowsCheck::IsOfRun(std::string_view row) const { return row.starts_with(prefix_); }

void RoundMetricsRowsCheck::Add(std::string_view row) {
    const auto fail = [&](const std::string& what) {
        throw MalformedRow("malformed row of run " + std::to_string(number_) + " (" + what + ")");
    };
    if (!IsOfRun(row)) fail("not its run");
    // phase,round,like_share,interface, then like_share_g,clusters_g,largest_g
    const std::vector<std::string_view> fields = SplitFields(row.substr(prefix_.size()));
    if (fields.size() != 4 + 3 * groupColumns_) fail("its number of fields");
    const std::optional<uint64_t> round = WrittenNumber(fields[1]);
    // Phases are numbered from 1 and rounds_ is indexed from 0. The index is taken before a switch
    // of phase, so it still points at the phase of the previous row.
    const size_t index = size_t(phases_[phase_]) - 1;
    // A phase after the first starts at its round 0; a phase goes on round by round.
    const bool nextPhase = started_ && round == 0 && phase_ + 1 < phases_.size() && rounds_[index] > 0;
    if (nextPhase) ++phase_;
    // After round 5 of the move phase in a run that plays both, the next row must be move 6 or
    // change 0. A text that is no number gives an empty `round`, which differs from any expected
    // value and is refused with the rest.
    const uint64_t expected = !started_ || nextPhase ? 0 : rounds_[index] + 1;
    if (fields[0] != PhaseName(phases_[phase_]) || round != expected) fail("not its next round");
    if (!IsShare(fields[2]) || !IsShare(fields[3])) fail("its like share or interface");
    for (size_t g = 0; g < groupColumns_; ++g) {
        const std::string_view share = fields[4 + 3 * g], clusters = fields[5 + 3 * g],
                               largest = fields[6 + 3 * g];
        if (int(g) >= groups_) {
            if (!share.empty() || !clusters.empty() || !largest.empty()) fail("its fields beyond its groups");
            continue;
        }
        const std::optional<uint64_t> clusterCount = WrittenNumber(clusters),
                                      largestSize = WrittenNumber(largest);
        // A group without clusters has a largest size of 0 and the other way round; one at 0
        // without the other is refused.
        if (!IsShare(share) || !clusterCount || !largestSize || *clusterCount > population_ ||
            *largestSize > population_ || (*clusterCount == 0) != (*largestSize == 0))
            fail("the measures of its group " + std::to_string(g + 1));
    }
    started_ = true;
    // phase_ may have moved on since `index` was computed, so the index is worked out again.
    rounds_[size_t(phases_[phase_]) - 1] = *round;
}

bool RoundMetricsRowsCheck::Complete() const {
    if (!started_ || phase_ + 1 != phases_.size()) return false;
    for (int phase : phases_)
        if (rounds_[size_t(phase) - 1] == 0) return false;
    return true;
}

// A phase without rows stands at 0 in `rounds`, so the run's row must hold 0 for it too.
void CheckSameRounds(const SweepRun& run, const RunEnding& row, const std::array<uint64_t, 2>& rounds) {
    for (int phase : {1, 2})
        if (row.Rounds[size_t(phase) - 1] != rounds[size_t(phase) - 1])
            throw MalformedRow("the round metrics of run " + std::to_string(run.Number) +
                               " do not reach the last round of its " + PhaseName(phase) + " phase");
}

}  // namespace groupsim::runs
