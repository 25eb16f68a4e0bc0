#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "model/impact_tables.h"
#include "model/large_array.h"
#include "model/padded_group_grid.h"
#include "model/world.h"

namespace groupsim {

// The fixed-point GroupImpact sums of every cell of a world over rings
// 1..Rings(), one lane per group: the sum for group g at (x, y) is the
// fixed-point terms of g for every cell in those rings, added in FixedTerm.
// A change of one cell's group moves the sums of the cells around it by
// integer additions (Shift), so that they stay exact.
//
// The layout: the world's columns one after another, ColumnTerms terms
// apart; in a column, rows of one lane per group one after another. A
// column's first Rings() rows are padding, then rows for y = 1..height, then
// Rings() rows of padding again and, last, a row of zeros. A change near the
// world's top or bottom edge adds what belongs to the rows across it to the
// padding, so that every run of an update lies in one piece, at the price of
// a second load for a read: the sums of (x, y) are its own row plus its
// padding twin, the padding row that updates from across the edge reach for
// it, or the column's row of zeros for a cell that none reach (a table gives
// the twin's row, so that a read takes no branch). Both parts stay within 32
// bits: a twin holds what the cells across the edge add now less what they
// added when the sums were built, each within FixedSumLimit. Past the last
// column, Padding terms, so that a cell's sums load as one whole vector of
// the widest lanes.
class FixedPointSums {
public:
    static constexpr size_t Padding = 16;

    // Where the layout puts things, for a column of `height` rows, padded by
    // `rings` rows, of `lanes` terms each: the sums of row `row` of column x
    // begin ColumnStart(x) + RowStart(row) terms in.
    static constexpr int RowOf(int y, int rings) { return y - 1 + rings; }
    static constexpr int ZeroRow(int height, int rings) { return height + 2 * rings; }
    static constexpr size_t ColumnTerms(int height, int rings, int lanes) {
        return size_t(ZeroRow(height, rings) + 1) * size_t(lanes);
    }
    static constexpr size_t ColumnStart(int x, size_t columnTerms) { return size_t(x - 1) * columnTerms; }
    static constexpr size_t RowStart(int row, int lanes) { return size_t(row) * size_t(lanes); }

    // Sums the terms of `tables` over rings 1..rings around every cell of
    // `grid`, for `groupCount` groups.
    void Build(const ImpactTables& tables, const PaddedGroupGrid& grid, int groupCount, int rings);

    int Rings() const { return rings_; }
    // The size of the sums proper, without padding.
    size_t Bytes() const {
        return size_t(width_) * size_t(height_) * size_t(groupCount_) * sizeof(FixedTerm);
    }

    // The stored sums of (x, y), without what its padding twin holds.
    const FixedTerm* Row(int x, int y) const { return Column(x) + RowStart(RowOf(y, rings_), groupCount_); }
    const FixedTerm* PaddingTwin(int x, int y) const {
        return Column(x) + RowStart(twinRows_[y], groupCount_);
    }
    // The sums of (x, y): its row and its padding twin together.
    FixedTerm Sum(int x, int y, int g) const { return Row(x, y)[g - 1] + PaddingTwin(x, y)[g - 1]; }
    std::array<FixedTerm, MaxGroups> Sums(int x, int y) const {
        std::array<FixedTerm, MaxGroups> sums;
        const FixedTerm *row = Row(x, y), *twin = PaddingTwin(x, y);
        for (int g = 0; g < groupCount_; ++g) sums[g] = row[g] + twin[g];
        return sums;
    }

    // A change of one cell's group from Before to After, for the kernel that
    // moves the sums of the cells around it.
    struct Change {
        FixedTerm* Sums;
        int Width, Rings;
        size_t ColumnTerms;
        int X, Y;
        const ImpactTables* Tables;
        int Before, After;
    };
    // (x, y) went from group `before` to `after`: moves the sums of the cells
    // within Rings() rings of it by the difference of the two groups' terms.
    void Shift(const ImpactTables& tables, int x, int y, int before, int after) {
        shift_({sums_.data(), width_, rings_, columnTerms_, x, y, &tables, before, after});
    }

private:
    const FixedTerm* Column(int x) const { return &sums_[ColumnStart(x, columnTerms_)]; }
    template <int Lanes>
    void Fill(const ImpactTables& tables, const PaddedGroupGrid& grid);
    template <int Lanes>
    void ChooseShiftKernel();

    int width_ = 0, height_ = 0;
    int groupCount_ = 0;
    int rings_ = 0;
    size_t columnTerms_ = 0;
    LargeArray<FixedTerm> sums_;
    std::vector<int> twinRows_;  // [y]: the row of y's padding twin
    // The update at a change, for this group count and ring count, in the
    // process's kernel set.
    void (*shift_)(const Change&) = nullptr;
};

}  // namespace groupsim
