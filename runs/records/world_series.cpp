/*
 * Collects a run's worlds in one growing array, with phase, round and intervention mark in
 * parallel vectors that Take extends together, so that one index finds a snapshot in all of them.
 */
#include "runs/records/world_series.h"

#include "runs/records/counts_table.h"
#include "runs/records/world_snapshots.h"

namespace groupsim::runs {

void CopyGroupRows(const World& world, std::span<int8_t> rows) {
    const size_t width = size_t(world.Width());
    for (int x = 1; x <= world.Width(); ++x) {
        // The grid is stored by column and counts from 1, while `rows` goes by row and counts from
        // 0.
        const TCell* column = world.Grid[x];
        for (int y = 1; y <= world.Height(); ++y)
            rows[size_t(y - 1) * width + size_t(x - 1)] = int8_t(column[y].Group);
    }
}

void WorldSeries::PhaseStarted(const RunState& run, const World& world) { Take(run, world); }

void WorldSeries::RoundFinished(const RunState& run, const World& world) {
    if (IsWorldSnapshotRound(run, every_)) Take(run, world);
}

void WorldSeries::Intervened(const RunState& run, const World& world, const Intervention&) {
    Take(run, world, true);
}

void WorldSeries::Take(const RunState& run, const World& world, bool afterIntervention) {
    width_ = world.Width();
    height_ = world.Height();
    const size_t cells = size_t(width_) * size_t(height_);
    // Grown before the span is taken, as resizing may move the array. With 2000 cells a world, the
    // third snapshot fills 4000..5999.
    groups_.resize(groups_.size() + cells);
    CopyGroupRows(world, std::span(groups_).last(cells));
    phases_.emplace_back(PhaseName(run.Phase));
    rounds_.push_back(run.Round);
    afterIntervention_.push_back(afterIntervention ? 1 : 0);
}

}  // namespace groupsim::runs
