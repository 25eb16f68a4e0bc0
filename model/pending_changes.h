#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/world.h"

namespace groupsim {

// The cells of a width x height torus whose group changed since something
// kept per cell last took them into account, each with the group it had
// then (`before`) and the one it has now (`after`).
//
// They are marked in a bitmap stored column by column, each column padded
// with wrapped copies of `reach` rows at either end, so that the marks of
// the cells within `reach` rings of any cell come as one word per column.
class PendingChanges {
public:
    // A column's marks within `reach` rows of a row come as one word.
    static constexpr int MaxReach = 28;

    // No pending cell on a width x height torus; queries reach `reach` <= MaxReach rings.
    void Reset(int width, int height, int reach);

    size_t Size() const { return cells_.size(); }
    bool Empty() const { return cells_.empty(); }

    // Cell (x, y) went from group `before` to `after`. A pending cell keeps
    // its first `before`, so that taking the cells in any order passes only
    // through states the world has had cell by cell.
    void Add(int x, int y, int before, int after);

    // f(ring, before, after) for every pending cell within rings 1..reach
    // of (x, y) whose group differs from its `before`.
    template <class F>
    void ForEachNear(int x, int y, F&& f) const {
        // Rows y - reach_..y + reach_ of every column, bit k for row y - reach_ + k,
        // cut to the diamond by the column's mask (which keeps only those rows
        // of the word): all of them first, without a branch, then only the
        // columns that hold a mark. Most hold none, and a branch on each
        // column missed about once a read.
        std::array<uint64_t, 2 * MaxReach + 1> columnMarks;
        uint64_t markedColumns = 0;
        const size_t bit = PaddedRow(y - reach_);
        const uint8_t* const firstColumn = &marks_[bit / 8];
        const uint8_t* const lastColumn = firstColumn + (size_t(width_) - 1) * columnBytes_;
        const uint8_t* word = firstColumn + (size_t(Wrap(x - reach_, width_)) - 1) * columnBytes_;
        for (size_t c = 0; c < 2 * size_t(reach_) + 1; ++c) {
            columnMarks[c] = MarkWord(word) >> (bit % 8) & diamondColumns_[c];
            markedColumns |= uint64_t(columnMarks[c] != 0) << c;
            word = word == lastColumn ? firstColumn : word + columnBytes_;
        }
        for (; markedColumns != 0; markedColumns &= markedColumns - 1) {
            const int c = std::countr_zero(markedColumns), dx = c - reach_;
            const uint8_t* groups = &groups_[PaddedIndex(Wrap(x + dx, width_) - 1, y - reach_)];
            for (uint64_t marks = columnMarks[size_t(c)]; marks != 0; marks &= marks - 1) {
                const int k = std::countr_zero(marks);
                if (Moved(groups[k]))
                    f(std::abs(dx) + std::abs(k - reach_), Before(groups[k]), After(groups[k]));
            }
        }
    }

    // f(x, y, before, after) for every pending cell whose group differs from
    // its `before`, then none is pending. Many cells come column by column
    // within bands of rows, so that what f updates around them stays in the
    // caches from one cell to the next; a few come in the order they came.
    template <class F>
    void Drain(F&& f) {
        if (cells_.size() < size_t(width_)) {
            for (const CellPos cell : cells_) {
                const uint8_t groups = groups_[PaddedIndex(cell.X - 1, cell.Y)];
                if (Moved(groups)) f(int(cell.X), int(cell.Y), Before(groups), After(groups));
                ForEachCopy(cell.X - 1, cell.Y,
                            [&](uint8_t& byte, uint8_t bit, uint8_t&) { byte &= uint8_t(~bit); });
            }
        } else {
            for (int top = 1; top <= height_; top += BandRows) {
                const int rows = std::min(BandRows, height_ - top + 1);
                for (int column = 0; column < width_; ++column) {
                    for (int first = 0; first < rows; first += 32) {
                        uint64_t marks = ColumnMarks(column, top + first, std::min(32, rows - first));
                        for (; marks != 0; marks &= marks - 1) {
                            const int y = top + first + std::countr_zero(marks);
                            const uint8_t groups = groups_[PaddedIndex(column, y)];
                            if (Moved(groups)) f(column + 1, y, Before(groups), After(groups));
                        }
                    }
                }
            }
            std::fill(marks_.begin(), marks_.end(), 0);
        }
        cells_.clear();
    }

private:
    // A band of 32 rows with the 2 x 17 rows its changes reach, in the 35
    // columns a change spans, is 37 kB of four groups' sums: a first-level cache.
    static constexpr int BandRows = 32;

    // A pending cell's groups in one byte: before in the high half, after in the low.
    static uint8_t Packed(int before, int after) { return uint8_t(before << 4 | after); }
    static int Before(uint8_t groups) { return groups >> 4; }
    static int After(uint8_t groups) { return groups & 15; }
    static bool Moved(uint8_t groups) { return Before(groups) != After(groups); }

    // f(mark byte, mark bit, groups) of row y of a column (0-based) and of
    // its wrapped copy in the padding, if it has one.
    template <class F>
    void ForEachCopy(int column, int y, F&& f) {
        for (int copy : {y, y + height_, y - height_}) {
            if (copy < 1 - reach_ || copy > height_ + reach_) continue;
            const size_t bit = PaddedRow(copy);
            f(marks_[size_t(column) * columnBytes_ + bit / 8], uint8_t(1u << (bit % 8)),
              groups_[PaddedIndex(column, copy)]);
        }
    }

    // Row y of a column in the padded layout, y within reach_ rows of 1..height_.
    // The sum is less than a column's padded height; formed in size_t, it costs
    // ForEachNear's loop 4% of its instructions.
    // NOLINTNEXTLINE(bugprone-misplaced-widening-cast)
    size_t PaddedRow(int y) const { return size_t(y - 1 + reach_); }
    // That row of a column (0-based) among all the padded rows.
    size_t PaddedIndex(int column, int y) const { return size_t(column) * paddedHeight_ + PaddedRow(y); }

    // Bit k: the mark of row first + k of the column (0-based), for k < count
    // <= 57; `first` may reach `reach_` rows beyond either end of the column.
    uint64_t ColumnMarks(int column, int first, int count) const {
        const size_t bit = PaddedRow(first);
        return MarkWord(&marks_[size_t(column) * columnBytes_ + bit / 8]) >> (bit % 8) &
               ((uint64_t(1) << count) - 1);
    }
    // The marks of the 64 rows from bit 0 of `byte` on, bit k for the k-th.
    static uint64_t MarkWord(const uint8_t* byte) {
        uint64_t word;
        std::memcpy(&word, byte, sizeof word);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        return word;
    }

    int width_ = 0, height_ = 0, reach_ = 0;
    size_t paddedHeight_ = 0;  // a column's rows with reach_ wrapped rows at either end
    size_t columnBytes_ = 0;
    std::vector<CellPos> cells_;  // the pending cells, in the order they came
    // Bit reach_ + dy of entry reach_ + dx: (dx, dy) lies within rings 1..reach_.
    std::vector<uint64_t> diamondColumns_;
    std::vector<uint8_t> marks_;   // bit (y - 1 + reach_) of a column: row y pending
    std::vector<uint8_t> groups_;  // Packed(before, after), in the padded layout
};

}  // namespace groupsim
