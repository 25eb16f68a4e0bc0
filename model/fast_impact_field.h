#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/fixed_point_sums.h"
#include "model/impact_tables.h"
#include "model/padded_group_grid.h"
#include "model/parameters.h"
#include "model/pending_changes.h"
#include "model/prefetch.h"
#include "model/world.h"

namespace groupsim {

// The impact field of one run, giving the very doubles of CellImpact and
// GroupImpact faster, and deciding most group choices without them:
// - the terms come from ImpactTables;
// - the groups sit in a PaddedGroupGrid, where every ring cell is a fixed
//   offset from its centre;
// - ExactChains runs the exact chains of several groups side by side in one walk;
// - FixedPointSums keeps the fixed-point GroupImpact sum of every group at
//   every cell, exact through integer updates at each write to Grid; with
//   the bounds of ImpactTables these certify the leader without any exact
//   chain. In a change phase on a large world the updates wait
//   (PendingChanges) and reach the sums in bulk, in an order that keeps them
//   in the caches, and a read adds the waiting ones near its cell.
// It must hear of every write to Grid (GroupWritten) to stay in step.
class FastImpactField {
public:
    // In a change phase, changes to sums larger than this wait (see
    // PendingChanges) and reach the sums in bulk. Takes effect at the next
    // Attach. By default only sums beyond what a core's own caches keep at
    // hand defer, and how far beyond depends on how fast the chosen kernel
    // set finds the changes waiting near a read (see BENCHMARKS.md, section
    // "Waiting changes in blocks of a cache line").
    void DeferChangesAbove(size_t sumsBytes) { deferAboveBytes_ = sumsBytes; }
    static size_t DeferredSumsBytes();

    // Takes the run's selections and the world as it stands; call again
    // whenever the world is set up afresh. The fixed-point sums cover rings
    // 1..summedRings: GroupImpactRings for the group choices of a change
    // phase, CellImpactRings for the destinations of a move phase.
    void Attach(const World& world, const WorldParams& params, int summedRings = GroupImpactRings);

    // Grid[x][y].Group was written: follows it in the padded grid and the sums.
    void GroupWritten(const World& world, int x, int y);

    // Asks for what a group choice at (x, y) reads, ahead of the choice.
    void PrefetchChoice(int x, int y) const {
        PrefetchToRead(sums_.Row(x, y));
        PrefetchToRead(sums_.PaddingTwin(x, y));
        PrefetchToRead(grid_.Cell(x, y));
    }

    // Out of line, as the exact chains are, so that the searches that call
    // them only for ties keep their own loops tight.
    double CellImpact(int x, int y, int g, int fx, int fy) const;
    double GroupImpact(int x, int y, int g) const;

    // Bit g - 1 set for every group whose exact GroupImpact at (x, y) may be
    // the highest; a single bit means that group leads alone.
    uint32_t Contenders(int x, int y) const;

    // scores[g - 1] := GroupImpact(x, y, g) for the groups in `groups`, and
    // minus infinity for the others.
    void GroupImpacts(int x, int y, uint32_t groups, std::span<double> scores) const;

    // The fixed-point GroupImpact of g at (x, y), within ImpactTables::FixedBound
    // units of 2^-FixedPointBits() of the exact one. Needs sums over GroupImpactRings.
    int64_t FixedGroupImpact(int x, int y, int g) const;

    // The fixed-point CellImpact of g at (x, y) for an agent of group g on
    // `focal`, within ImpactTables::FixedCellBound units of the exact one.
    // Needs sums over CellImpactRings.
    int64_t FixedCellImpact(int x, int y, int g, CellPos focal) const {
        return FixedCellImpactAt(x, y, g, grid_.RingDistance(x, y, focal.X, focal.Y));
    }
    // The same for a focal cell `focalRing` rings from (x, y).
    int64_t FixedCellImpactAt(int x, int y, int g, int focalRing) const {
        int64_t score = CurrentSum(x, y, g);
        // The focal cell counts as empty: its agent, of group g, is the one moving.
        if (focalRing >= 1 && focalRing <= CellImpactRings)
            score += tables_.FixedTerms(focalRing, 0)[g - 1] - tables_.FixedTerms(focalRing, g)[g - 1];
        return score;
    }

    // Calls visit(cell, ring) for every empty cell within `radius` rings of
    // (x, y), radius <= MaxRing, ring by ring in the order of RingCells.
    template <class Visit>
    void ForEmptyCellsWithin(int x, int y, int radius, Visit&& visit) const {
        grid_.ForEmptyCellsWithin(x, y, radius, visit);
    }

    const ImpactTables& Tables() const { return tables_; }

    bool DefersChanges() const { return deferChanges_; }
    // Whether the sums lie beyond the caches, so that asking for them ahead pays.
    bool SumsOutsideCaches() const { return sumsOutsideCaches_; }
    int EmptyCells() const { return grid_.EmptyCells(); }

private:
    void ApplyPendingChanges();
    template <int Lanes>
    void BuildPendingShifts();
    // Adds to `sums`, a cell's lanes as one vector, what the pending changes
    // near (x, y) move them by.
    template <class Sums>
    void AddPendingChanges(int x, int y, Sums& sums) const;
    // The stored sums of (x, y) with the pending changes near it added.
    std::array<FixedTerm, MaxGroups> SumsWithPendingChanges(int x, int y) const;
    // The sum of group g at (x, y) as the world stands.
    FixedTerm CurrentSum(int x, int y, int g) const {
        return pending_.Empty() ? sums_.Sum(x, y, g) : SumsWithPendingChanges(x, y)[g - 1];
    }
    // Contenders(x, y) for this run's group count, adding the pending
    // changes if the run Defers them: a run that does not keeps its reads
    // free of their code.
    template <int Lanes, bool Defers>
    uint32_t ContendersOf(int x, int y) const;
    uint32_t WideContenders(int x, int y) const;
    uint32_t (FastImpactField::*contenders_)(int, int) const = nullptr;

    ImpactTables tables_;
    int groupCount_ = 0;
    PaddedGroupGrid grid_;
    FixedPointSums sums_;
    // Sums beyond this size are taken to lie outside a core's own caches, a
    // choice's lines then asked for ahead (see PrefetchChoices).
    static constexpr size_t LargeSumsBytes = size_t(1) << 20;
    bool sumsOutsideCaches_ = false;
    // The changes not yet in sums_, added to them once there are
    // pendingLimit_ (one for every CellsPerPendingChange cells), or once the
    // choices since they were last added number ReadsPerChange or more for
    // each waiting change, as late in a phase. A rate, not the gap before one
    // change: in a busy round a chance run of 16 choices without a change
    // would add a few changes scattered over the whole world, each beyond
    // the caches.
    size_t deferAboveBytes_ = DeferredSumsBytes();
    bool deferChanges_ = false;
    PendingChanges pending_;
    // What a pending cell moves the sums of a cell by, the terms of its
    // group after less those of its group before at the ring between them:
    // one vector of a cell's lanes (LaneSums) for each of its
    // PendingChanges::NearCode, zero for every code of ring 0.
    std::vector<FixedTerm> pendingShifts_;
    static constexpr size_t CellsPerPendingChange = 64;
    size_t pendingLimit_ = 0;
    static constexpr size_t ReadsPerChange = 16;
    mutable size_t readsSinceDrain_ = 0;  // Contenders calls
};

}  // namespace groupsim
