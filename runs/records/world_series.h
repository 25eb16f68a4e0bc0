#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/run_events.h"

namespace groupsim::runs {

// Writes the groups of `world` into `rows`, Width() * Height() of them, row
// after row (Y = 1..H, then X = 1..W), 0 for an empty cell: the layout of an
// array indexed [y][x].
void CopyGroupRows(const World& world, std::span<int8_t> rows);

// The worlds that --worlds takes (IsWorldSnapshotRound), kept in memory as
// one array indexed [snapshot][y][x], for a front end that hands them on as
// an array (the Python module's Run.worlds); with each snapshot's phase and
// round. A world is also taken right after each intervention, with the
// phase and round last finished, and marked as such.
class WorldSeries : public RunEvents {
public:
    explicit WorldSeries(int every = 1) : every_(every) {}
    void PhaseStarted(const RunState& run, const World& world) override;
    void RoundFinished(const RunState& run, const World& world) override;
    void Intervened(const RunState& run, const World& world, const Intervention& intervention) override;

    int Width() const { return width_; }
    int Height() const { return height_; }
    size_t Count() const { return rounds_.size(); }
    const std::vector<int8_t>& Groups() const { return groups_; }
    const std::vector<std::string>& Phases() const { return phases_; }
    const std::vector<int32_t>& Rounds() const { return rounds_; }
    // 1 for a world taken after an intervention, 0 for one taken between rounds.
    const std::vector<uint8_t>& AfterIntervention() const { return afterIntervention_; }

private:
    void Take(const RunState& run, const World& world, bool afterIntervention = false);

    int every_;
    int width_ = 0, height_ = 0;
    std::vector<int8_t> groups_;
    std::vector<std::string> phases_;
    std::vector<int32_t> rounds_;
    std::vector<uint8_t> afterIntervention_;
};

}  // namespace groupsim::runs
