#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runs/sweeps/sweep.h"
#include "runs/sweeps/sweep_options.h"

namespace groupsim::runs {

// The longest first line of a sweep's files: what the sweep may write there
// and what its readers (--resume, merge) accept, one bound for both. The
// line carries a plan's whole text, escaped for a shell, so it is twice the
// largest plan.
inline constexpr size_t LongestSweepComment = 128 << 20;
// The longest row: a few hundred bytes and a scenario's name.
inline constexpr size_t LongestSweepRow = 1 << 20;

// The first line of the sweep's files, SweepCommentStart and
// SweepCommentText, with its line end. Throws UsageError when it would be
// longer than LongestSweepComment, which the files' readers would refuse.
std::string SweepCommentLine(const SweepOptions& options, uint32_t seed, const std::string& version);

// A whole number as the sweep writes it: digits, no sign, no leading zero.
std::optional<uint64_t> WrittenNumber(std::string_view text);

// The comma-separated fields of a row the sweep wrote, which quotes none of them.
std::vector<std::string_view> SplitFields(std::string_view text);

// A row that the sweep cannot have written: "malformed row of run N (its
// group counts)" and the like.
class MalformedRow : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How a run ended, as its rows tell it.
struct RunEnding {
    // Of the move phase and the change phase: 0 rounds where it did not run.
    std::array<uint64_t, 2> Rounds{};
    std::array<uint8_t, 2> StopRules{};
    std::vector<uint64_t> Counts;  // after the last round, for each of the run's groups

    friend bool operator==(const RunEnding&, const RunEnding&) = default;
};

// Checks the --out row of `run` of `plan`, without its line end, for what the
// sweep would have written: its label and settings, the phases its play
// mode runs and how they could have ended, group counts that add up to its
// agents, and spatial measures in their ranges and consistent with the
// counts and the world. Returns how the row says the run ended; throws
// MalformedRow.
RunEnding CheckRunRow(const SweepPlan& plan, const SweepRun& run, std::string_view row);

// The --rounds rows of one run, checked one at a time as they come: each
// phase round by round from 0 until a stop rule holds, its counts adding up
// to the agents, and moving no agent from one group to another in a move
// phase nor more than its changes in a change phase.
class RoundRowsCheck {
public:
    RoundRowsCheck(const SweepPlan& plan, const SweepRun& run);

    // Whether `row` is one of the run's: it starts with its number.
    bool IsOfRun(std::string_view row) const;
    // Checks the run's next row; throws MalformedRow.
    void Add(std::string_view row);
    // The phase (1 move, 2 change) whose rows are still to come or to end; 0 once every phase ended.
    int UnfinishedPhase() const;
    // How the rows say the run ended, once no phase is unfinished.
    const RunEnding& Ending() const { return ending_; }

private:
    SweepRun run_;
    size_t groupColumns_;
    int groups_;
    uint64_t population_;
    std::string prefix_;
    std::string malformed_;
    std::vector<int> phases_;
    size_t phase_ = 0;
    uint64_t round_ = 0, previousChanges_ = 0;
    bool started_ = false, stopped_ = false;
    std::vector<uint64_t> counts_;
    RunEnding ending_;
};

// Throws MalformedRow unless the round rows of `run` end as its row does: in
// the same rounds, by the same stop rules, with the same counts.
void CheckSameEnding(const SweepRun& run, const RunEnding& row, const RunEnding& rounds);

}  // namespace groupsim::runs
