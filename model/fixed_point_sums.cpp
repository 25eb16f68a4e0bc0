#include "model/fixed_point_sums.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "model/kernel_set.h"
#include "model/lane_sums.h"

namespace groupsim {

namespace {

using Change = FixedPointSums::Change;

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
GROUPSIM_KERNEL_BODY void ShiftColumnPair(const Change& change, const FixedTerm* strip, Distance d,
                                          Reach reach) {
    const size_t centreRow = FixedPointSums::RowStart(FixedPointSums::RowOf(change.Y, change.Rings), Lanes);
    FixedTerm* left = change.Sums +
                      FixedPointSums::ColumnStart(Wrap(change.X - d, change.Width), change.ColumnTerms) +
                      centreRow;
    FixedTerm* right = change.Sums +
                       FixedPointSums::ColumnStart(Wrap(change.X + d, change.Width), change.ColumnTerms) +
                       centreRow;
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
GROUPSIM_KERNEL_BODY void ShiftColumnPairs(const Change& change, const FixedTerm* strip,
                                           std::integer_sequence<int, Distances...>) {
    (ShiftColumnPair<Lanes>(change, strip, Constant<Distances>{}, Constant<Rings - Distances>{}), ...);
}

// A change's update of the sums of the cells within change.Rings rings; with
// Rings = AnyRings for any ring count, else unrolled for Rings = change.Rings.
constexpr int AnyRings = 0;
template <int Lanes, int Rings>
GROUPSIM_KERNEL_BODY void ShiftSums(const Change& change) {
    const int rings = change.Rings;
    std::array<FixedTerm, (2 * size_t(MaxRing) + 1) * Lanes> strip;  // rows past 2 * rings unused
    std::fill_n(&strip[size_t(rings) * Lanes], Lanes, 0);
    for (int i = 1; i <= rings; ++i) {
        const auto &added = change.Tables->FixedTerms(i, change.After),
                   &removed = change.Tables->FixedTerms(i, change.Before);
        for (int lane = 0; lane < Lanes; ++lane)
            strip[(rings - i) * Lanes + lane] = strip[(rings + i) * Lanes + lane] =
                added[lane] - removed[lane];
    }
    if constexpr (Rings == AnyRings) {
        for (int d = 0; d <= rings; ++d) ShiftColumnPair<Lanes>(change, strip.data(), d, rings - d);
    } else {
        ShiftColumnPairs<Lanes, Rings>(change, strip.data(), std::make_integer_sequence<int, Rings + 1>{});
    }
}

template <int Lanes, int Rings>
void ShiftSumsBaseline(const Change& change) {
    ShiftSums<Lanes, Rings>(change);
}
template <int Lanes, int Rings>
GROUPSIM_AVX2_KERNEL void ShiftSumsAvx2(const Change& change) {
    ShiftSums<Lanes, Rings>(change);
}

// Where AVX-512 runs, the update keeps to AVX2's 32-byte vectors, which suit
// its runs of a few to 35 cells better than 64-byte ones (see BENCHMARKS.md,
// section "Vector kernels").
template <int Lanes, int Rings>
auto ShiftSumsKernel() {
    return ForChosenKernels(&ShiftSumsBaseline<Lanes, Rings>, &ShiftSumsAvx2<Lanes, Rings>,
                            &ShiftSumsAvx2<Lanes, Rings>);
}

// f(Constant<rings>) for the panel's group counts at the rings of either
// phase, the loops over rings then unrolled at compile time; else
// f(Constant<AnyRings>).
template <int Lanes, class F>
void ForPhaseRings(int rings, F&& f) {
    if constexpr (Lanes <= 4) {
        if (rings == GroupImpactRings) return f(Constant<GroupImpactRings>{});
        if (rings == CellImpactRings) return f(Constant<CellImpactRings>{});
    }
    f(Constant<AnyRings>{});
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

    // The sums of every cell (x, y) into its row of `sums`, laid out as
    // FixedPointSums lays them out with columns `columnTerms` apart.
    void Fill(FixedTerm* sums, size_t columnTerms) const {
        std::vector<LaneSums<Lanes>> rising(height_), falling(height_), nextRising(height_),
            nextFalling(height_);
        std::vector<Rays> rays(height_), nextRays(height_);
        for (int y = 0; y < height_; ++y) FirstColumnQuadrants(y, rising[y], falling[y]);
        ColumnRays(0, rays);
        Store(rising, falling, sums + FirstRow(1, columnTerms));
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
            Store(rising, falling, sums + FirstRow(x + 1, columnTerms));
        }
    }

private:
    struct Rays {
        LaneSums<Lanes> YPlus, YMinus, XPlus, XMinus;
    };

    // Cells and coordinates count from 0 here.
    const uint8_t* Cell(int x, int y) const { return origin_ + ptrdiff_t(x) * stride_ + y; }

    // The first term of the row of (x, 1), x counted from 1: the rows of the
    // column's cells follow it, Lanes terms each.
    size_t FirstRow(int x, size_t columnTerms) const {
        return FixedPointSums::ColumnStart(x, columnTerms) +
               FixedPointSums::RowStart(FixedPointSums::RowOf(1, rings_), Lanes);
    }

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

void FixedPointSums::Build(const ImpactTables& tables, const PaddedGroupGrid& grid, int groupCount,
                           int rings) {
    width_ = grid.Width();
    height_ = grid.Height();
    groupCount_ = groupCount;
    rings_ = rings;
    const int zeroRow = ZeroRow(height_, rings_);
    columnTerms_ = ColumnTerms(height_, rings_, groupCount_);
    sums_.assign(size_t(width_) * columnTerms_ + Padding, 0);
    twinRows_.resize(size_t(height_) + 1);
    for (int y = 1; y <= height_; ++y) {
        const int row = RowOf(y, rings_);
        twinRows_[y] = y <= rings_ ? row + height_ : y > height_ - rings_ ? row - height_ : zeroRow;
    }
    ForLanes(groupCount_, [&](auto lanes) {
        Fill<lanes()>(tables, grid);
        ChooseShiftKernel<lanes()>();
    });
}

template <int Lanes>
void FixedPointSums::Fill(const ImpactTables& tables, const PaddedGroupGrid& grid) {
    ForPhaseRings<Lanes>(rings_, [&](auto rings) {
        DiamondSums<Lanes, rings()>(tables, grid.Cell(1, 1), grid.Stride(), width_, height_, rings_)
            .Fill(sums_.data(), columnTerms_);
    });
}

// Where the rings are known at compile time, every run of the update has a
// length known too: each run is a few vector additions without a loop.
template <int Lanes>
void FixedPointSums::ChooseShiftKernel() {
    ForPhaseRings<Lanes>(rings_, [&](auto rings) { shift_ = ShiftSumsKernel<Lanes, rings()>(); });
}

}  // namespace groupsim
