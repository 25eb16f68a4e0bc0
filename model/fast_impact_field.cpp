#include "model/fast_impact_field.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "model/int32_vector.h"
#include "model/kernel_set.h"

namespace groupsim {

namespace {

// to[k] += from[k] for k < count: a loop that each kernel set's entry
// point vectorises for its own registers. Count is a size_t, or an integral
// constant for a loop whose length the compiler knows.
template <class Count>
GROUPSIM_KERNEL_BODY void AddLanes(FixedTerm* to, const FixedTerm* from, Count count) {
    for (size_t k = 0; k < count; ++k) to[k] += from[k];
}

// to[k] += from[k] and twin[k] += from[k] for k < count, the three apart.
template <class Count>
GROUPSIM_KERNEL_BODY void AddLanesTwice(FixedTerm* __restrict to, FixedTerm* __restrict twin,
                                        const FixedTerm* __restrict from, Count count) {
    for (size_t k = 0; k < count; ++k) {
        to[k] += from[k];
        twin[k] += from[k];
    }
}

template <int N>
using Constant = std::integral_constant<int, N>;

// The columns at x - d and x + d of a change's update. Every cell within
// `rings` rings of the changed cell sees it at the same ring number from the
// other side: its sums move by the difference of the two groups' terms. Row
// rings + k of `strip` holds that difference for ring |k| (and nothing for
// the centre), so that the cells of these columns, which lie at rings
// d + |dy|, take two runs of its rows: rings d + reach..d for dy = -reach..0,
// then rings d + 1..d + reach, reach being rings - d. The two columns take
// the same rows, so they are added side by side, the strip read once for
// both. The padding of the sums' columns holds every run in one piece.
// Distance and Reach are ints, or integral constants for a form unrolled at
// compile time, whose runs are then a few vector additions each.
template <int Lanes, class Distance, class Reach>
GROUPSIM_KERNEL_BODY void ShiftColumnPair(const FastImpactField::SumsShift& shift, const FixedTerm* strip,
                                          Distance d, Reach reach) {
    const size_t centreRow = size_t(shift.Y - 1 + shift.Rings) * Lanes;
    FixedTerm* left = shift.Sums + size_t(Wrap(shift.X - d, shift.Width) - 1) * shift.ColumnTerms + centreRow;
    FixedTerm* right =
        shift.Sums + size_t(Wrap(shift.X + d, shift.Width) - 1) * shift.ColumnTerms + centreRow;
    const ptrdiff_t above = -ptrdiff_t(reach) * Lanes, below = Lanes;
    const FixedTerm* lower = strip + size_t(2 * d + reach + 1) * Lanes;
    if (d == 0) {
        AddLanes(left + above, strip, size_t(reach + 1) * Lanes);
        AddLanes(left + below, lower, size_t(reach) * Lanes);
    } else {
        AddLanesTwice(left + above, right + above, strip, size_t(reach + 1) * Lanes);
        AddLanesTwice(left + below, right + below, lower, size_t(reach) * Lanes);
    }
}

// The column pairs at every distance d in Distances from x, for Rings rings.
template <int Lanes, int Rings, int... Distances>
GROUPSIM_KERNEL_BODY void ShiftColumnPairs(const FastImpactField::SumsShift& shift, const FixedTerm* strip,
                                           std::integer_sequence<int, Distances...>) {
    (ShiftColumnPair<Lanes>(shift, strip, Constant<Distances>{}, Constant<Rings - Distances>{}), ...);
}

// A change's update of the sums of the cells within shift.Rings rings; with
// Rings = AnyRings for any ring count, else unrolled for Rings = shift.Rings.
constexpr int AnyRings = 0;
template <int Lanes, int Rings>
GROUPSIM_KERNEL_BODY void ShiftSums(const FastImpactField::SumsShift& shift) {
    const int rings = shift.Rings;
    std::array<FixedTerm, (2 * size_t(MaxRing) + 1) * Lanes> strip;  // rows past 2 * rings unused
    std::fill_n(&strip[size_t(rings) * Lanes], Lanes, 0);
    for (int i = 1; i <= rings; ++i) {
        const auto &added = shift.Tables->FixedTerms(i, shift.After),
                   &removed = shift.Tables->FixedTerms(i, shift.Before);
        for (int lane = 0; lane < Lanes; ++lane)
            strip[(rings - i) * Lanes + lane] = strip[(rings + i) * Lanes + lane] =
                added[lane] - removed[lane];
    }
    if constexpr (Rings == AnyRings) {
        for (int d = 0; d <= rings; ++d) ShiftColumnPair<Lanes>(shift, strip.data(), d, rings - d);
    } else {
        ShiftColumnPairs<Lanes, Rings>(shift, strip.data(), std::make_integer_sequence<int, Rings + 1>{});
    }
}

template <int Lanes, int Rings>
void ShiftSumsBaseline(const FastImpactField::SumsShift& shift) {
    ShiftSums<Lanes, Rings>(shift);
}
template <int Lanes, int Rings>
GROUPSIM_AVX2_KERNEL void ShiftSumsAvx2(const FastImpactField::SumsShift& shift) {
    ShiftSums<Lanes, Rings>(shift);
}

// Where AVX-512 runs, the update keeps to AVX2's 32-byte vectors: on runs of
// a few to 35 cells, 64-byte ones measured slower (see BENCHMARKS.md,
// "Vector kernels").
template <int Lanes, int Rings>
auto ShiftSumsKernel() {
    return ForChosenKernels(&ShiftSumsBaseline<Lanes, Rings>, &ShiftSumsAvx2<Lanes, Rings>,
                            &ShiftSumsAvx2<Lanes, Rings>);
}

}  // namespace

size_t FastImpactField::DeferredSumsBytes() {
    constexpr size_t MiB = size_t(1) << 20;
    return ForChosenKernels(20 * MiB, 7 * MiB, 3 * MiB);
}

void FastImpactField::Attach(const World& world, const WorldParams& params, int summedRings) {
    tables_.Build(world, params);
    groupCount_ = world.GroupCount;
    summedRings_ = summedRings;
    width_ = world.Width();
    height_ = world.Height();
    stride_ = height_ + 2 * Pad;
    padded_.assign(size_t(width_ + 2 * Pad) * size_t(stride_), 0);
    const int zeroRow = height_ + 2 * summedRings_;
    sumsColumnTerms_ = size_t(zeroRow + 1) * size_t(groupCount_);
    fixedSums_.assign(size_t(width_) * sumsColumnTerms_ + SumsPadding, 0);
    twinRows_.resize(size_t(height_) + 1);
    for (int y = 1; y <= height_; ++y) {
        const int row = y - 1 + summedRings_;
        twinRows_[y] = y <= summedRings_            ? row + height_
                       : y > height_ - summedRings_ ? row - height_
                                                    : zeroRow;
    }
    const size_t sumsBytes = size_t(width_) * size_t(height_) * size_t(groupCount_) * sizeof(FixedTerm);
    sumsOutsideCaches_ = sumsBytes > LargeSumsBytes;
    // A group choice reads the sums of one cell, and a change updates those
    // of 613; a move's choice reads those of every empty cell in range, so
    // only a change phase defers.
    deferChanges_ = summedRings == GroupImpactRings && sumsBytes > deferAboveBytes_ &&
                    PendingChanges::Fits(width_, height_, summedRings_);
    pending_ = {};
    if (deferChanges_) pending_.Reset(width_, height_, summedRings_);
    readsSinceDrain_ = 0;
    pendingLimit_ = std::max<size_t>(1, size_t(width_) * size_t(height_) / CellsPerPendingChange);
    BuildWalk();
    emptyCells_ = 0;
    for (int x = 1; x <= width_; ++x) {
        for (int y = 1; y <= height_; ++y) {
            CopyGroup(x, y, uint8_t(world.Grid[x][y].Group));
            emptyCells_ += world.Grid[x][y].Group == 0;
        }
    }
    ForLanes([&](auto lanes) {
        FillFixedSums<lanes()>();
        ChooseShiftKernel<lanes()>();
        BuildPendingShifts<lanes()>();
        contenders_ = !tables_.ScoresFitLanes() ? &FastImpactField::WideContenders
                      : deferChanges_           ? &FastImpactField::ContendersOf<lanes(), true>
                                                : &FastImpactField::ContendersOf<lanes(), false>;
    });
}

// Where the rings are known at compile time, every run of the update has a
// length known too: each run is a few vector additions without a loop.
template <int Lanes>
void FastImpactField::ChooseShiftKernel() {
    ForPhaseRings<Lanes>([&](auto rings) { shiftSums_ = ShiftSumsKernel<Lanes, rings()>(); });
}

// f(Constant<summedRings_>) for the panel's group counts at the rings of
// either phase, the loops over rings then unrolled at compile time; else
// f(Constant<AnyRings>).
template <int Lanes, class F>
void FastImpactField::ForPhaseRings(F&& f) const {
    if constexpr (Lanes <= 4) {
        if (summedRings_ == GroupImpactRings) return f(Constant<GroupImpactRings>{});
        if (summedRings_ == CellImpactRings) return f(Constant<CellImpactRings>{});
    }
    f(Constant<AnyRings>{});
}

// The loops over a cell's lanes run to a count known at compile time, one
// instantiation per group count, so that they unroll and vectorise.
template <class F>
void FastImpactField::ForLanes(F&& f) const {
    [&]<int... Counts>(std::integer_sequence<int, Counts...>) {
        ((groupCount_ == Counts + 1 ? f(std::integral_constant<int, Counts + 1>{}) : void()), ...);
    }
    (std::make_integer_sequence<int, MaxGroups>{});
}

namespace {

// A cell's lanes as one vector of the compiler's, the lanes rounded up to 4,
// 8 or 16, so that adding a cell's terms is one vector addition (or two or
// four) on every target. A row of the tables holds zeros past the group
// count, and so do the lanes of these vectors.
template <int Lanes>
constexpr int VectorLanes = Lanes <= 4   ? 4
                            : Lanes <= 8 ? 8
                                         : 16;
static_assert(VectorLanes<MaxGroups> <= ImpactTables::LaneRowEntries, "a row of lane scores loads whole");
static_assert(std::is_same_v<FixedTerm, int32_t>, "a cell's lanes are vectors of 32-bit integers");
template <int Lanes>
using LaneSums = Int32Vector<VectorLanes<Lanes>>;

// Vectors are taken by reference only: passed or returned by value, their
// registers would depend on the instruction set of the caller.

// The first `count` lanes from `from`, the others zero.
template <int Lanes>
void LoadLanes(LaneSums<Lanes>& lanes, const FixedTerm* from, int count) {
    lanes = LaneSums<Lanes>{};
    std::memcpy(&lanes, from, size_t(count) * sizeof(FixedTerm));
}

// A cell's stored sums, or its padding twin's: a whole vector's load, the
// lanes past the group count cleared. (A load of Lanes terms alone went
// through the stack and waited there for the stores before it: about half
// of a read with three groups.) The sums hold a vector's padding past their end.
template <int Lanes>
void LoadCellSums(LaneSums<Lanes>& lanes, const FixedTerm* from) {
    std::memcpy(&lanes, from, sizeof lanes);
    if constexpr (Lanes < VectorLanes<Lanes>) {
        LaneSums<Lanes> groups{};
        for (int lane = 0; lane < Lanes; ++lane) groups[lane] = -1;
        lanes &= groups;
    }
}

template <int Lanes>
void AddTerms(LaneSums<Lanes>& sums, const std::array<FixedTerm, MaxGroups>& terms) {
    LaneSums<Lanes> row;
    LoadLanes<Lanes>(row, terms.data(), std::min(VectorLanes<Lanes>, MaxGroups));
    sums += row;
}

// The lanes folded into one by `combine`, which takes two vectors of four
// lanes and gives one: the quarters of a wider vector first, then the halves
// of the last four lanes, then their halves.
template <int Lanes, class Combine>
FixedTerm FoldLanes(const LaneSums<Lanes>& lanes, Combine combine) {
    using Four = LaneSums<4>;
    Four folded;
    std::memcpy(&folded, &lanes, sizeof folded);
    for (size_t quarter = 1; quarter < size_t(VectorLanes<Lanes>) / 4; ++quarter) {
        Four next;
        std::memcpy(&next, reinterpret_cast<const FixedTerm*>(&lanes) + 4 * quarter, sizeof next);
        folded = combine(folded, next);
    }
    const Four halves = __builtin_shufflevector(folded, folded, 2, 3, 0, 1);
    folded = combine(folded, halves);
    const Four quarters = __builtin_shufflevector(folded, folded, 1, 0, 3, 2);
    return combine(folded, quarters)[0];
}

// The highest of the lanes.
template <int Lanes>
FixedTerm HighestLane(const LaneSums<Lanes>& lanes) {
    return FoldLanes<Lanes>(lanes, [](const LaneSums<4>& a, const LaneSums<4>& b) {
        const LaneSums<4> above = a > b;
        return LaneSums<4>((a & above) | (b & ~above));
    });
}

// Bit g - 1 set for every group g whose lane of `flags` (each 0 or -1) is set.
template <int Lanes>
uint32_t LaneBits(const LaneSums<Lanes>& flags) {
    LaneSums<Lanes> bits{};
    for (int lane = 0; lane < Lanes; ++lane) bits[lane] = FixedTerm(1) << lane;
    bits &= flags;
    return uint32_t(FoldLanes<Lanes>(bits, [](const LaneSums<4>& a, const LaneSums<4>& b) { return a | b; }));
}

// The fixed-point sums of every cell over rings 1..rings, at 4 rings terms a
// cell rather than the 2 rings (rings + 1) of its diamond.
//
// The walk's four sides split a diamond into quadrants. Moving the centre one
// step along the diagonal parallel to a quadrant's side keeps the ring number
// of every cell that stays in the quadrant: its sum gains the ray of cells
// that enters and loses the ray that leaves, each ray `rings` cells straight
// out from a centre, the k-th at ring k. Quadrants 1 and 3 (sides 1 and 3)
// move along (+1, +1), quadrants 2 and 4 along (+1, -1), so each column's
// sums follow from the column before; the first column is summed cell by cell.
// Rings, when not AnyRings, is `rings` known at compile time, so that a ray's
// loop unrolls into loads at fixed offsets.
template <int Lanes, int Rings>
class DiamondSums {
public:
    // `origin` is cell (1, 1) of a padded grid of columns `stride` apart
    // whose padding reaches `rings` cells beyond every edge.
    DiamondSums(const ImpactTables& tables, const uint8_t* origin, int stride, int width, int height,
                int rings)
        : tables_(tables), origin_(origin), stride_(stride), width_(width), height_(height), rings_(rings) {}

    // firstRows[(x - 1) * columnTerms + (y - 1) * Lanes + lane] for every cell (x, y).
    void Fill(FixedTerm* firstRows, size_t columnTerms) const {
        std::vector<LaneSums<Lanes>> rising(height_), falling(height_), nextRising(height_),
            nextFalling(height_);
        std::vector<Rays> rays(height_), nextRays(height_);
        for (int y = 0; y < height_; ++y) FirstColumnQuadrants(y, rising[y], falling[y]);
        ColumnRays(0, rays);
        Store(rising, falling, firstRows);
        for (int x = 1; x < width_; ++x) {
            ColumnRays(x, nextRays);
            for (int y = 0; y < height_; ++y) {
                const int up = y + 1 == height_ ? 0 : y + 1, down = y == 0 ? height_ - 1 : y - 1;
                const Rays &from = rays[y], &toUp = nextRays[up], &toDown = nextRays[down];
                nextRising[up] = rising[y] + from.YPlus - from.XMinus + toUp.XPlus - toUp.YMinus;
                nextFalling[down] = falling[y] + from.XPlus - from.YPlus + toDown.YMinus - toDown.XMinus;
            }
            std::swap(rising, nextRising);
            std::swap(falling, nextFalling);
            std::swap(rays, nextRays);
            Store(rising, falling, firstRows + size_t(x) * columnTerms);
        }
    }

private:
    struct Rays {
        LaneSums<Lanes> YPlus, YMinus, XPlus, XMinus;
    };

    // Cells and coordinates count from 0 here.
    const uint8_t* Cell(int x, int y) const { return origin_ + ptrdiff_t(x) * stride_ + y; }

    // Adds the terms of ring k of a cell of group h.
    void AddRingTerms(LaneSums<Lanes>& sums, int k, uint8_t h) const {
        AddTerms<Lanes>(sums, tables_.FixedTerms(k, h));
    }

    // The rays of every cell of column x, each summed in a local that nothing
    // else can point at, so that it stays in registers.
    void ColumnRays(int x, std::vector<Rays>& rays) const {
        for (int y = 0; y < height_; ++y) {
            const uint8_t* centre = Cell(x, y);
            Rays sums{};
            for (int k = 1; k <= RingCount(); ++k) {
                AddRingTerms(sums.YPlus, k, centre[k]);
                AddRingTerms(sums.YMinus, k, centre[-k]);
                AddRingTerms(sums.XPlus, k, centre[ptrdiff_t(k) * stride_]);
                AddRingTerms(sums.XMinus, k, centre[-ptrdiff_t(k) * stride_]);
            }
            rays[y] = sums;
        }
    }

    // Sides 1 and 3 of every ring around (0, y) into `rising`, sides 2 and 4 into `falling`.
    void FirstColumnQuadrants(int y, LaneSums<Lanes>& rising, LaneSums<Lanes>& falling) const {
        LaneSums<Lanes> sidesOneAndThree{}, sidesTwoAndFour{};
        const uint8_t* centre = Cell(0, y);
        for (int i = 1; i <= RingCount(); ++i) {
            for (int k = 0; k < i; ++k) {
                AddRingTerms(sidesOneAndThree, i, centre[(k - i) * stride_ + k]);
                AddRingTerms(sidesTwoAndFour, i, centre[k * stride_ + i - k]);
                AddRingTerms(sidesOneAndThree, i, centre[(i - k) * stride_ - k]);
                AddRingTerms(sidesTwoAndFour, i, centre[-k * stride_ + k - i]);
            }
        }
        rising = sidesOneAndThree;
        falling = sidesTwoAndFour;
    }

    void Store(const std::vector<LaneSums<Lanes>>& rising, const std::vector<LaneSums<Lanes>>& falling,
               FixedTerm* column) const {
        for (int y = 0; y < height_; ++y) {
            const LaneSums<Lanes> sums = rising[y] + falling[y];
            std::memcpy(column + size_t(y) * Lanes, &sums, Lanes * sizeof(FixedTerm));
        }
    }

    const ImpactTables& tables_;
    const uint8_t* origin_;
    int RingCount() const { return Rings == AnyRings ? rings_ : Rings; }

    int stride_, width_, height_, rings_;
};

}  // namespace

template <int Lanes>
void FastImpactField::FillFixedSums() {
    const auto fill = [&](auto rings) {
        DiamondSums<Lanes, rings()>(tables_, &padded_[PaddedIndex(1, 1)], stride_, width_, height_,
                                    summedRings_)
            .Fill(&fixedSums_[size_t(summedRings_) * Lanes], sumsColumnTerms_);
    };
    ForPhaseRings<Lanes>(fill);
}

// Ring cells as offsets from the centre of a world just large enough that
// no coordinate wraps, so the walk order is the reference's own.
void FastImpactField::BuildWalk() {
    constexpr int c = MaxRing + 1, side = 2 * MaxRing + 1;
    int k = 0;
    for (int i = 1; i <= MaxRing; ++i) {
        for (CellPos cell : RingCells(c, c, i, side, side)) {
            walkDx_[k] = int8_t(cell.X - c);
            walkDy_[k] = int8_t(cell.Y - c);
            walkRing_[k] = int8_t(i);
            walkOffset_[k] = walkDx_[k] * stride_ + walkDy_[k];
            ++k;
        }
    }
}

// Writes the group into the cell and into each of its wrapped copies in the padding.
void FastImpactField::CopyGroup(int x, int y, uint8_t group) {
    const int paddedWidth = width_ + 2 * Pad;
    for (int px = x - 1 + Pad - width_; px < paddedWidth; px += width_) {
        if (px < 0) continue;
        for (int py = y - 1 + Pad - height_; py < stride_; py += height_)
            if (py >= 0) padded_[size_t(px) * stride_ + py] = group;
    }
}

void FastImpactField::GroupWritten(const World& world, int x, int y) {
    const int before = padded_[PaddedIndex(x, y)];
    const int after = world.Grid[x][y].Group;
    if (before == after) return;
    emptyCells_ += (after == 0) - (before == 0);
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
        ShiftFixedSums(x, y, before, after);
    }
    CopyGroup(x, y, uint8_t(after));
}

// The drain's order keeps most of a change's lines in the caches from the
// change before. (Asking for each change's 190 lines ahead of it made the
// drains of a first round at 1000 x 1000 take a fifth longer, as it did
// the updates made at once from 300 x 300 to 1000 x 1000.)
void FastImpactField::ApplyPendingChanges() {
    pending_.Drain([&](int x, int y, int before, int after) { ShiftFixedSums(x, y, before, after); });
}

std::array<FixedTerm, MaxGroups> FastImpactField::StoredSums(int x, int y) const {
    std::array<FixedTerm, MaxGroups> sums;
    const FixedTerm *row = FixedSums(x, y), *twin = PaddingTwin(x, y);
    for (int g = 0; g < groupCount_; ++g) sums[g] = row[g] + twin[g];
    return sums;
}

template <int Lanes>
void FastImpactField::BuildPendingShifts() {
    pendingShifts_.clear();
    if (!deferChanges_) return;
    constexpr size_t RowTerms = VectorLanes<Lanes>;
    pendingShifts_.assign(size_t(summedRings_ + 1) * PendingChanges::CodesPerRing * RowTerms, 0);
    for (int ring = 1; ring <= summedRings_; ++ring) {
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
    std::array<FixedTerm, MaxGroups> sums = StoredSums(x, y);
    ForLanes([&](auto lanes) {
        LaneSums<lanes()> current;
        LoadLanes<lanes()>(current, sums.data(), lanes());
        AddPendingChanges(x, y, current);
        std::memcpy(sums.data(), &current, lanes() * sizeof(FixedTerm));
    });
    return sums;
}

void FastImpactField::ShiftFixedSums(int x, int y, int before, int after) {
    shiftSums_({fixedSums_.data(), width_, summedRings_, sumsColumnTerms_, x, y, &tables_, before, after});
}

int64_t FastImpactField::FixedGroupImpact(int x, int y, int g) const {
    const int p = padded_[PaddedIndex(x, y)];
    return CurrentSum(x, y, g) - tables_.FixedCost(g, p);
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
    const int p = padded_[PaddedIndex(x, y)];
    LaneSums<Lanes> score, twin;
    static_assert(size_t(VectorLanes<Lanes>) <= SumsPadding, "a cell's sums load whole");
    LoadCellSums<Lanes>(score, FixedSums(x, y));
    LoadCellSums<Lanes>(twin, PaddingTwin(x, y));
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
    const int p = padded_[PaddedIndex(x, y)];
    const std::array<FixedTerm, MaxGroups> sums =
        pending_.Empty() ? StoredSums(x, y) : SumsWithPendingChanges(x, y);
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

template <int N>
void FastImpactField::ExactSums(int x, int y, int lastRing, int maskIndex, const int* groups,
                                double* sums) const {
    const uint8_t* centre = &padded_[PaddedIndex(x, y)];
    double s[N] = {};
    for (int i = 1, k = 0; i <= lastRing; ++i) {
        const TermPair* row[N];
        for (int n = 0; n < N; ++n) row[n] = tables_.TermRow(groups[n], i).data();
        for (const int end = k + 4 * i; k < end; ++k) {
            const int h = k == maskIndex ? 0 : centre[walkOffset_[k]];
            // The reference's chain, one step per group: an extended addition
            // of the exact term, then the rounding to double.
            for (int n = 0; n < N; ++n) s[n] = double(s[n] + row[n][h].Value());
        }
    }
    for (int n = 0; n < N; ++n) sums[n] = s[n];
}

// The chains are independent, so running up to four of them in one walk
// overlaps their rounding latencies.
void FastImpactField::ExactSums(int x, int y, int lastRing, int maskIndex, std::span<const int> groups,
                                double* sums) const {
    using Chains = void (FastImpactField::*)(int, int, int, int, const int*, double*) const;
    static constexpr Chains SideBySide[] = {&FastImpactField::ExactSums<1>, &FastImpactField::ExactSums<2>,
                                            &FastImpactField::ExactSums<3>, &FastImpactField::ExactSums<4>};
    for (size_t first = 0; first < groups.size(); first += 4) {
        const size_t count = std::min<size_t>(4, groups.size() - first);
        (this->*SideBySide[count - 1])(x, y, lastRing, maskIndex, groups.data() + first, sums + first);
    }
}

int FastImpactField::RingDistance(int x, int y, int fx, int fy) const {
    return std::abs(TorusOffset(fx - x, width_)) + std::abs(TorusOffset(fy - y, height_));
}

int FastImpactField::WalkIndexOf(int x, int y, int fx, int fy, int lastRing) const {
    const int dx = TorusOffset(fx - x, width_), dy = TorusOffset(fy - y, height_);
    const int ring = std::abs(dx) + std::abs(dy);
    if (ring < 1 || ring > lastRing) return NoMask;
    for (int k = 2 * ring * (ring - 1); k < 2 * ring * (ring + 1); ++k)
        if (walkDx_[k] == dx && walkDy_[k] == dy) return k;
    return NoMask;
}

double FastImpactField::CellImpact(int x, int y, int g, int fx, int fy) const {
    double sum;
    const int groups[] = {g};
    ExactSums(x, y, CellImpactRings, WalkIndexOf(x, y, fx, fy, CellImpactRings), groups, &sum);
    return sum;
}

void FastImpactField::GroupImpacts(int x, int y, uint32_t groups, std::span<double> scores) const {
    std::array<int, MaxGroups> chosen;
    int count = 0;
    for (int g = 1; g <= groupCount_; ++g) {
        scores[g - 1] = -std::numeric_limits<double>::infinity();
        if (groups & (1u << (g - 1))) chosen[count++] = g;
    }
    std::array<double, MaxGroups> sums;
    ExactSums(x, y, GroupImpactRings, NoMask, std::span(chosen.data(), count), sums.data());
    const int p = padded_[PaddedIndex(x, y)];
    for (int n = 0; n < count; ++n) {
        const int g = chosen[n];
        scores[g - 1] = double(Extended(sums[n]) - tables_.Cost(g, p));
    }
}

double FastImpactField::GroupImpact(int x, int y, int g) const {
    std::array<double, MaxGroups> scores;
    GroupImpacts(x, y, 1u << (g - 1), scores);
    return scores[g - 1];
}

}  // namespace groupsim
