/*
 * Streams the worlds of a run as CSV text while it goes: the constructor writes the header, and
 * each snapshot adds one line per row.
 */
#include "runs/records/world_snapshots.h"

#include "runs/records/counts_table.h"

namespace groupsim::runs {

// `every` must not be 0, as it divides. With 10 and a phase that stops in round 23, rounds 10, 20
// and 23 are taken.
bool IsWorldSnapshotRound(const RunState& run, int every) { return run.Round % every == 0 || run.StopFlag; }

WorldSnapshots::WorldSnapshots(std::ostream& out, const std::string& comment, int width, int every)
    : out_(out), every_(every) {
    if (!comment.empty()) out_ << "# " << comment << '\n';
    out_ << "phase,round,y";
    for (int x = 1; x <= width; ++x) out_ << ",x" << x;
    out_ << '\n';
}

void WorldSnapshots::PhaseStarted(const RunState& run, const World& world) { Write(run, world); }

void WorldSnapshots::RoundFinished(const RunState& run, const World& world) {
    if (IsWorldSnapshotRound(run, every_)) Write(run, world);
}

void WorldSnapshots::Write(const RunState& run, const World& world) {
    CopyGroups(world, grid_);
    for (int y = 1; y <= grid_.Height; ++y) {
        out_ << PhaseName(run.Phase) << ',' << run.Round << ',' << y;
        for (int x = 1; x <= grid_.Width; ++x) out_ << ',' << grid_.At(x, y);
        out_ << '\n';
    }
}

}  // namespace groupsim::runs
