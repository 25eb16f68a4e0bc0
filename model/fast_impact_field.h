#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/impact_tables.h"
#include "model/large_array.h"
#include "model/parameters.h"
#include "model/pending_changes.h"
#include "model/prefetch.h"
#include "model/world.h"

namespace groupsim {

// The impact field of one run, giving the very doubles of CellImpact and
// GroupImpact faster, and deciding most group choices without them:
// - the terms come from ImpactTables;
// - the groups sit in a grid padded with wrapped copies of its edges, so
//   that every ring cell is a fixed offset from its centre;
// - the exact chains of several groups run side by side in one walk;
// - every cell keeps the fixed-point GroupImpact sum of every group, kept
//   exact by integer updates at each write to Grid; with the bounds of
//   ImpactTables these certify the leader without any exact chain. In a
//   change phase on a large world the updates wait and reach the sums in
//   bulk, in an order that keeps them in the caches, and a read adds the
//   waiting ones near its cell.
// It must hear of every write to Grid (GroupWritten) to stay in step.
class FastImpactField {
public:
    // In a change phase, changes to sums larger than this wait (see
    // PendingChanges) and reach the sums in bulk. Takes effect at the next
    // Attach. By default only sums beyond what a core's own caches keep at
    // hand defer, and how far beyond depends on how fast a read finds the
    // changes waiting near it: holding back was the quicker from about
    // 450 x 450 (3.2 MB, four groups) with AVX-512's search, 650 x 650
    // (6.8 MB) with AVX2's, and only beyond 1000 x 1000 (16 MB) with the
    // baseline's.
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
        PrefetchToRead(FixedSums(x, y));
        PrefetchToRead(PaddingTwin(x, y));
        PrefetchToRead(&padded_[PaddedIndex(x, y)]);
    }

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
        return FixedCellImpactAt(x, y, g, RingDistance(x, y, focal.X, focal.Y));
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
    // (x, y), radius <= MaxRing, ring by ring in the order of RingCells: read
    // from the padded grid, where no ring wraps.
    template <class Visit>
    void ForEmptyCellsWithin(int x, int y, int radius, Visit&& visit) const {
        // The walk's empty cells first, without a branch on each cell, which
        // no predictor could foresee in a world of scattered empty cells.
        const uint8_t* centre = &padded_[PaddedIndex(x, y)];
        const int cells = 2 * radius * (radius + 1);
        std::array<int16_t, WalkLength> empty;
        int found = 0;
        for (int k = 0; k < cells; ++k) {
            empty[found] = int16_t(k);
            found += centre[walkOffset_[k]] == 0;
        }
        for (int n = 0; n < found; ++n) {
            const int k = empty[n];
            visit(CellPos{Wrap(x + walkDx_[k], width_), Wrap(y + walkDy_[k], height_)}, walkRing_[k]);
        }
    }

    const ImpactTables& Tables() const { return tables_; }

    // A change of one cell's group from Before to After, for the kernel that
    // moves the sums of the cells around it. Sums holds columns of
    // ColumnTerms terms, each with Rings padding rows at either end (see
    // fixedSums_), so that no run of the update goes round the world's edge.
    struct SumsShift {
        FixedTerm* Sums;
        int Width, Rings;
        size_t ColumnTerms;
        int X, Y;
        const ImpactTables* Tables;
        int Before, After;
    };
    bool DefersChanges() const { return deferChanges_; }
    // Whether the sums lie beyond the caches, so that asking for them ahead pays.
    bool SumsOutsideCaches() const { return sumsOutsideCaches_; }
    int EmptyCells() const { return emptyCells_; }

private:
    static constexpr int Pad = MaxRing;
    static constexpr int WalkLength = 2 * MaxRing * (MaxRing + 1);
    static constexpr int NoMask = -1;

    int PaddedIndex(int x, int y) const { return (x - 1 + Pad) * stride_ + (y - 1 + Pad); }
    // The stored sums of (x, y), without what its padding twin holds.
    const FixedTerm* FixedSums(int x, int y) const {
        return ColumnSums(x) + size_t(y - 1 + summedRings_) * groupCount_;
    }
    // The padding row that the updates from across the world's top or bottom
    // edge reach for (x, y), or the column's row of zeros for a cell that none reach.
    const FixedTerm* PaddingTwin(int x, int y) const {
        return ColumnSums(x) + size_t(twinRows_[y]) * groupCount_;
    }
    const FixedTerm* ColumnSums(int x) const { return &fixedSums_[size_t(x - 1) * sumsColumnTerms_]; }
    // The sums of (x, y) as stored: its row and its padding twin together.
    std::array<FixedTerm, MaxGroups> StoredSums(int x, int y) const;
    void BuildWalk();
    void CopyGroup(int x, int y, uint8_t group);
    template <class F>
    void ForLanes(F&& f) const;
    template <int Lanes>
    void FillFixedSums();
    template <int Lanes>
    void ChooseShiftKernel();
    template <int Lanes, class F>
    void ForPhaseRings(F&& f) const;
    void ShiftFixedSums(int x, int y, int before, int after);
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
        return pending_.Empty() ? FixedSums(x, y)[g - 1] + PaddingTwin(x, y)[g - 1]
                                : SumsWithPendingChanges(x, y)[g - 1];
    }
    // Contenders(x, y) for this run's group count, adding the pending
    // changes if the run Defers them: a run that does not keeps its reads
    // free of their code.
    template <int Lanes, bool Defers>
    uint32_t ContendersOf(int x, int y) const;
    uint32_t WideContenders(int x, int y) const;
    uint32_t (FastImpactField::*contenders_)(int, int) const = nullptr;
    int WalkIndexOf(int x, int y, int fx, int fy, int lastRing) const;
    // The ring number of (fx, fy) seen from (x, y) on the torus.
    int RingDistance(int x, int y, int fx, int fy) const;
    template <int N>
    void ExactSums(int x, int y, int lastRing, int maskIndex, const int* groups, double* sums) const;
    void ExactSums(int x, int y, int lastRing, int maskIndex, std::span<const int> groups,
                   double* sums) const;

    ImpactTables tables_;
    int width_ = 0, height_ = 0;
    int stride_ = 0;  // of the padded grid: a padded column's length
    int groupCount_ = 0;
    int summedRings_ = GroupImpactRings;
    int emptyCells_ = 0;
    // The offset of every ring cell from its centre in the padded grid, in
    // walk order: ring 1..17, sides 1..4, k = 1..i.
    std::array<int, WalkLength> walkOffset_{};
    std::array<int8_t, WalkLength> walkDx_{}, walkDy_{}, walkRing_{};
    std::vector<uint8_t> padded_;
    // The sum over rings 1..summedRings_ of the fixed-point terms of group g
    // at (x, y) is FixedSums(x, y)[g - 1] + PaddingTwin(x, y)[g - 1], in one
    // lane per group. Each column holds summedRings_ rows of padding above
    // its first row and below its last, where a change near the world's top
    // or bottom edge adds what belongs to the rows across it: every run of an
    // update then lies in one piece, at the price of a second load for a read.
    // Both parts stay within 32 bits: a twin holds what the cells across the
    // edge add now less what they added at Attach, each within FixedSumLimit.
    // A row of zeros ends each column, the twin of the rows no update wraps to:
    // twinRows_[y] is the row of y's twin, so that a read takes no branch.
    LargeArray<FixedTerm> fixedSums_;
    // Terms past the last column, so that a cell's sums load as one whole
    // vector of the widest lanes.
    static constexpr size_t SumsPadding = 16;
    size_t sumsColumnTerms_ = 0;
    std::vector<int> twinRows_;
    // The update of the sums at a change, for this run's group count, in
    // the process's kernel set.
    void (*shiftSums_)(const SumsShift&) = nullptr;
    // Sums beyond this size are taken to lie outside a core's own caches, a
    // choice's lines then asked for ahead (see PrefetchChoices).
    static constexpr size_t LargeSumsBytes = size_t(1) << 20;
    bool sumsOutsideCaches_ = false;
    // The changes not yet in fixedSums_, added to them once there are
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
