#include "model/fast_impact_field.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "model/exact_chains.h"
#include "model/kernel_set.h"
#include "model/lane_sums.h"

namespace groupsim {

size_t FastImpactField::DeferredSumsBytes() {
    constexpr size_t MiB = size_t(1) << 20;
    return ForChosenKernels(20 * MiB, 7 * MiB, 3 * MiB);
}

void FastImpactField::Attach(const World& world, const WorldParams& params, int summedRings) {
    tables_.Build(world, params);
    groupCount_ = world.GroupCount;
    grid_.Attach(world);
    sums_.Build(tables_, grid_, groupCount_, summedRings);
    const int width = grid_.Width(), height = grid_.Height();
    sumsOutsideCaches_ = sums_.Bytes() > LargeSumsBytes;
    // A group choice reads the sums of one cell, and a change updates those
    // of 613; a move's choice reads those of every empty cell in range, so
    // only a change phase defers.
    deferChanges_ = summedRings == GroupImpactRings && sums_.Bytes() > deferAboveBytes_ &&
                    PendingChanges::Fits(width, height, summedRings);
    pending_ = {};
    if (deferChanges_) pending_.Reset(width, height, summedRings);
    readsSinceDrain_ = 0;
    pendingLimit_ = std::max<size_t>(1, size_t(width) * size_t(height) / CellsPerPendingChange);
    ForLanes(groupCount_, [&](auto lanes) {
        BuildPendingShifts<lanes()>();
        contenders_ = !tables_.ScoresFitLanes() ? &FastImpactField::WideContenders
                      : deferChanges_           ? &FastImpactField::ContendersOf<lanes(), true>
                                                : &FastImpactField::ContendersOf<lanes(), false>;
    });
}

void FastImpactField::GroupWritten(const World& world, int x, int y) {
    const int before = grid_.Group(x, y);
    const int after = world.Grid[x][y].Group;
    if (before == after) return;
    grid_.SetGroup(x, y, after);
    if (deferChanges_) {
        pending_.Add(x, y, before, after);
        // Where changes are few, the reads between them would each search
        // the blocks for one or two: cheaper to add them now. A full block
        // would send the reads near it through the slower overflow.
        if (pending_.Size() >= pendingLimit_ || pending_.Crowded() ||
            readsSinceDrain_ >= ReadsPerChange * pending_.Size()) {
            ApplyPendingChanges();
            readsSinceDrain_ = 0;
        }
    } else {
        sums_.Shift(tables_, x, y, before, after);
    }
}

// The drain's order keeps most of a change's lines in the caches from the
// change before, so that asking for them ahead does not pay (see
// BENCHMARKS.md, section "Prefetches that ran").
void FastImpactField::ApplyPendingChanges() {
    pending_.Drain([&](int x, int y, int before, int after) { sums_.Shift(tables_, x, y, before, after); });
}

template <int Lanes>
void FastImpactField::BuildPendingShifts() {
    pendingShifts_.clear();
    if (!deferChanges_) return;
    constexpr size_t RowTerms = VectorLanes<Lanes>;
    const int rings = sums_.Rings();
    pendingShifts_.assign(size_t(rings + 1) * PendingChanges::CodesPerRing * RowTerms, 0);
    for (int ring = 1; ring <= rings; ++ring) {
        for (int before = 0; before <= groupCount_; ++before) {
            for (int after = 0; after <= groupCount_; ++after) {
                const auto &added = tables_.FixedTerms(ring, after),
                           &removed = tables_.FixedTerms(ring, before);
                const size_t code = PendingChanges::Code(ring, before, after);
                for (int lane = 0; lane < Lanes; ++lane)
                    pendingShifts_[code * RowTerms + size_t(lane)] = added[lane] - removed[lane];
            }
        }
    }
}

// Any subset of the pending changes gives the sums of a state the world has
// had cell by cell, so they add up in FixedTerm as the stored sums do. The
// codes come in whole chunks, padded with codes that add nothing, so that
// the loop's length is the same for most reads.
template <class Sums>
[[gnu::always_inline]] inline void FastImpactField::AddPendingChanges(int x, int y, Sums& sums) const {
    constexpr size_t RowTerms = sizeof(Sums) / sizeof(FixedTerm);
    Sums added{};
    const auto add = [&](PendingChanges::NearCode code) {
        Sums shift;
        std::memcpy(&shift, &pendingShifts_[code * RowTerms], sizeof shift);
        added += shift;
    };
    PendingChanges::NearCodes codes;
    const size_t count = pending_.Near(x, y, codes);
    for (size_t first = 0; first < count; first += PendingChanges::NearChunk)
        std::for_each_n(&codes[first], PendingChanges::NearChunk, add);
    if (pending_.Crowded()) pending_.ForEachOverflowNear(x, y, add);
    sums += added;
}

std::array<FixedTerm, MaxGroups> FastImpactField::SumsWithPendingChanges(int x, int y) const {
    std::array<FixedTerm, MaxGroups> sums = sums_.Sums(x, y);
    ForLanes(groupCount_, [&](auto lanes) {
        LaneSums<lanes()> current;
        LoadLanes<lanes()>(current, sums.data(), lanes());
        AddPendingChanges(x, y, current);
        std::memcpy(sums.data(), &current, lanes() * sizeof(FixedTerm));
    });
    return sums;
}

int64_t FastImpactField::FixedGroupImpact(int x, int y, int g) const {
    return CurrentSum(x, y, g) - tables_.FixedCost(g, grid_.Group(x, y));
}

uint32_t FastImpactField::Contenders(int x, int y) const {
    ++readsSinceDrain_;
    return (this->*contenders_)(x, y);
}

// The loops over the groups run to a count known at compile time, and the
// groups' scores are one vector: a choice's read is most of the work of a
// round in which few agents change.
template <int Lanes, bool Defers>
uint32_t FastImpactField::ContendersOf(int x, int y) const {
    const int p = grid_.Group(x, y);
    LaneSums<Lanes> score, twin;
    static_assert(size_t(VectorLanes<Lanes>) <= FixedPointSums::Padding, "a cell's sums load whole");
    LoadCellSums<Lanes>(score, sums_.Row(x, y));
    LoadCellSums<Lanes>(twin, sums_.PaddingTwin(x, y));
    score += twin;
    if (Defers && !pending_.Empty()) AddPendingChanges(x, y, score);
    const ImpactTables::LaneScoreRow& row = tables_.LaneScores(p);
    LaneSums<Lanes> costs, bounds;
    LoadLanes<Lanes>(costs, row.Costs.data(), VectorLanes<Lanes>);
    LoadLanes<Lanes>(bounds, row.Bounds.data(), VectorLanes<Lanes>);
    score -= costs;
    // A group whose highest possible score lies below another's lowest
    // possible one cannot be among the exact top scores. (A lane past the
    // group count scores below every group, so its floor excludes none.)
    const LaneSums<Lanes> lowest = score - bounds, highest = score + bounds;
    const LaneSums<Lanes> contending = highest >= HighestLane<Lanes>(lowest);
    return LaneBits<Lanes>(contending);
}

// Contenders for costs or bounds beyond a lane (ScoresFitLanes() false),
// the scores formed in 64 bits.
uint32_t FastImpactField::WideContenders(int x, int y) const {
    const int p = grid_.Group(x, y);
    const std::array<FixedTerm, MaxGroups> sums =
        pending_.Empty() ? sums_.Sums(x, y) : SumsWithPendingChanges(x, y);
    std::array<int64_t, MaxGroups> score;
    int64_t floor = std::numeric_limits<int64_t>::min();
    for (int g = 1; g <= groupCount_; ++g) {
        score[g - 1] = sums[g - 1] - tables_.FixedCost(g, p);
        floor = std::max(floor, score[g - 1] - tables_.FixedBound(g, p));
    }
    uint32_t contenders = 0;
    for (int g = 1; g <= groupCount_; ++g)
        contenders |= uint32_t(score[g - 1] + tables_.FixedBound(g, p) >= floor) << (g - 1);
    return contenders;
}

double FastImpactField::CellImpact(int x, int y, int g, int fx, int fy) const {
    return ExactChains(grid_, tables_, groupCount_).CellImpact(x, y, g, fx, fy);
}

double FastImpactField::GroupImpact(int x, int y, int g) const {
    return ExactChains(grid_, tables_, groupCount_).GroupImpact(x, y, g);
}

void FastImpactField::GroupImpacts(int x, int y, uint32_t groups, std::span<double> scores) const {
    ExactChains(grid_, tables_, groupCount_).GroupImpacts(x, y, groups, scores);
}

}  // namespace groupsim
