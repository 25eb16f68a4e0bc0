#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runs/sweeps/sweep.h"
#include "runs/sweeps/sweep_lines.h"

namespace groupsim::runs {

// The --round-metrics rows of one run, checked one at a time as they come:
// each phase of its play mode from round 0, round after round, its shares
// written as shares, its clusters as counts within its agents, and nothing
// in the columns of groups beyond its own. Where the rows of a phase end,
// they cannot tell: the run's row in --out, or the rounds it names, do.
class RoundMetricsRowsCheck {
public:
    RoundMetricsRowsCheck(const SweepPlan& plan, const SweepRun& run);

    // Whether `row` is one of the run's: it starts with its number.
    bool IsOfRun(std::string_view row) const;
    // Checks the run's next row; throws MalformedRow.
    void Add(std::string_view row);
    // Whether every phase of the run has its round 0 and one round at least.
    bool Complete() const;
    // The last round of the move phase and of the change phase the rows reach; 0 where they have none.
    const std::array<uint64_t, 2>& Rounds() const { return rounds_; }

private:
    uint64_t number_;
    size_t groupColumns_;
    int groups_;
    uint64_t population_;
    std::string prefix_;
    std::vector<int> phases_;
    size_t phase_ = 0;
    bool started_ = false;
    std::array<uint64_t, 2> rounds_{};
};

// Throws MalformedRow unless the --round-metrics rows of `run` reach, in
// each phase, the last round that its row in --out names.
void CheckSameRounds(const SweepRun& run, const RunEnding& row, const std::array<uint64_t, 2>& rounds);

}  // namespace groupsim::runs
