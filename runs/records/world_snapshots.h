#pragma once

#include <ostream>
#include <string>

#include "model/group_grid.h"
#include "model/run_events.h"

namespace groupsim::runs {

// Whether --worlds takes the world after the round that has just finished:
// every `every`-th round and a phase's last (its start is always taken).
bool IsWorldSnapshotRound(const RunState& run, int every);

// The world between rounds, in one CSV: at each phase's start (round 0),
// after every `every`-th round and at each phase's end, a line per row of
// the grid: phase,round,y,x1,...,xW holding the groups as the world's CSV
// does (0 for an empty cell).
class WorldSnapshots : public RunEvents {
public:
    // Writes the header for a world `width` wide; `comment`, where given, first as a "# " line.
    WorldSnapshots(std::ostream& out, const std::string& comment, int width, int every);
    void PhaseStarted(const RunState& run, const World& world) override;
    void RoundFinished(const RunState& run, const World& world) override;

private:
    void Write(const RunState& run, const World& world);

    std::ostream& out_;
    int every_;
    GroupGrid grid_;
};

}  // namespace groupsim::runs
