#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "model/world.h"

namespace groupsim {

// The cells of a width x height torus whose group changed since something
// kept per cell last took them into account, each with the group it had
// then (`before`) and the one it has now (`after`).
//
// The torus is cut into blocks of at least `reach` cells a side, so that
// the cells within `reach` rings of any cell lie in the nine blocks around
// its own. Each block keeps its pending cells in the slots of one cache
// line, which a query reads whole, without a branch on each cell: the
// waiting changes near a read are found in a few vector operations.
class PendingChanges {
public:
    // A block is fewer than 1.5 reach + 1 cells a side, each slot naming its
    // cell's column and row in a byte: far more than the field's 17 rings.
    static constexpr int MaxReach = 28;

    // The nine blocks around a cell, for a query: along each axis the blocks
    // before, of and after the cell's own, and the offset of their first cell
    // from it (taken across the edge where the torus wraps).
    struct AxisBlocks {
        std::array<int32_t, 3> Index;  // along rows: the index of the row's first block
        std::array<int32_t, 3> Origin;
    };
    // A block's slots: bits 0-7 the cell's column in the block, 8-15 its row,
    // 16-23 its groups (Packed), never 0. The slots past the block's count,
    // and those of cells back at their first group, are NoCell: a cell far
    // beyond the reach of any query, so that a query need not tell them apart.
    static constexpr size_t SlotsPerBlock = 16;
    static constexpr uint32_t NoCell = 0xFFFF;
    struct alignas(64) Block {
        Block() { Slots.fill(NoCell); }
        std::array<uint32_t, SlotsPerBlock> Slots;
    };

    // Whether the torus is large enough: no cell lies within `reach` rings
    // of another at two offsets.
    static bool Fits(int width, int height, int reach) {
        return reach >= 1 && reach <= MaxReach && width >= 2 * reach + 1 && height >= 2 * reach + 1;
    }

    // No pending cell on a width x height torus that Fits; queries reach `reach` rings.
    void Reset(int width, int height, int reach);

    // The pending cells: those whose group differs from their first.
    size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    // Whether some block is full, so that its further cells wait in a list
    // that every query walks: time to Drain.
    bool Crowded() const { return !overflow_.empty(); }

    // Cell (x, y) went from group `before` to `after`. A pending cell keeps
    // its first `before`, so that taking the cells in any order passes only
    // through states the world has had cell by cell; back at it, the cell is
    // no longer pending.
    void Add(int x, int y, int before, int after);

    // A pending cell near a query: its ring, then its groups as a byte,
    // before in the high half and after in the low, so that a table of
    // CodesPerRing rows a ring turns it into what it adds.
    using NearCode = uint32_t;
    static constexpr int RingShift = 8;
    static constexpr size_t CodesPerRing = size_t(1) << RingShift;
    static constexpr NearCode Code(int ring, int before, int after) {
        return NearCode(ring) << RingShift | NearCode(before) << 4 | NearCode(after);
    }
    static int Ring(NearCode code) { return int(code >> RingShift); }
    static int Before(NearCode code) { return int(code >> 4 & 15); }
    static int After(NearCode code) { return int(code & 15); }
    // Near's codes come in chunks of this many, the last padded with zero codes.
    static constexpr size_t NearChunk = 8;
    using NearCodes = std::array<NearCode, 9 * SlotsPerBlock + NearChunk>;

    // The codes of the pending cells in blocks within rings 1..reach of
    // (x, y), in codes[0..n), n returned; the codes from n to the next
    // multiple of NearChunk are zero.
    size_t Near(int x, int y, NearCodes& codes) const {
        const size_t found = nearBlocks_(blocks_.data(), counts_.data(), axisBlocks_[0][size_t(x) - 1],
                                         axisBlocks_[1][size_t(y) - 1], reach_, codes.data());
        std::fill_n(&codes[found], NearChunk, 0);
        return found;
    }
    // f(code) for the same cells among those that found their block full;
    // there are none unless Crowded().
    template <class F>
    void ForEachOverflowNear(int x, int y, F&& f) const {
        for (const Overflow& pending : overflow_) {
            const int ring =
                std::abs(TorusOffset(pending.X - x, width_)) + std::abs(TorusOffset(pending.Y - y, height_));
            if (ring >= 1 && ring <= reach_) f(Code(ring, Before(pending.Groups), After(pending.Groups)));
        }
    }

    // f(ring, before, after) for each pending cell within rings 1..reach of (x, y).
    template <class F>
    void ForEachNear(int x, int y, F&& f) const {
        const auto visit = [&](NearCode code) { f(Ring(code), Before(code), After(code)); };
        NearCodes codes;
        const size_t count = Near(x, y, codes);
        std::for_each_n(codes.begin(), count, visit);
        ForEachOverflowNear(x, y, visit);
    }

    // f(x, y, before, after) for every pending cell, then none is pending.
    // Many cells come block by block, in strips of StripBlocks columns of
    // blocks taken row by row, so that what f updates around them stays in
    // the caches from one cell to the next; a few come block by block in the
    // order their blocks were first used.
    template <class F>
    void Drain(F&& f) {
        const auto drainBlock = [&](size_t block) {
            const int left = blockStart_[0][block % blocksAcross_],
                      top = blockStart_[1][block / blocksAcross_];
            for (size_t k = 0; k < counts_[block]; ++k) {
                const uint32_t slot = blocks_[block].Slots[k];
                if (slot != NoCell)
                    f(left + int(slot & 255) + 1, top + int(slot >> 8 & 255) + 1, Before(SlotGroups(slot)),
                      After(SlotGroups(slot)));
            }
            blocks_[block] = {};
            counts_[block] = 0;
        };
        if (used_.size() * FewBlocks < blocks_.size()) {
            for (const uint32_t block : used_) drainBlock(block);
        } else {
            for (size_t left = 0; left < blocksAcross_; left += StripBlocks) {
                const size_t right = std::min(left + StripBlocks, blocksAcross_);
                for (size_t row = 0; row < blocks_.size(); row += blocksAcross_)
                    for (size_t block = row + left; block < row + right; ++block)
                        if (counts_[block] != 0) drainBlock(block);
            }
        }
        for (const Overflow& cell : overflow_) f(cell.X, cell.Y, Before(cell.Groups), After(cell.Groups));
        overflow_.clear();
        used_.clear();
        size_ = 0;
    }

private:
    // Blocks in use below one in this many of all are drained in the order
    // they were first used rather than by walking the counts of every block.
    static constexpr size_t FewBlocks = 8;
    // For the field's 17 rings, the sums around a row of a strip's blocks
    // take some 150 kB, which a core's second-level cache holds from one
    // row to the next, where those around a row of blocks as wide as a large
    // world do not stay (see BENCHMARKS.md, section "Prefetches that ran").
    static constexpr size_t StripBlocks = 8;

    // A pending cell's groups in one byte, before in the high half and after
    // in the low, or 0 for a cell back at its first group.
    static uint8_t Packed(int before, int after) {
        return before == after ? 0 : uint8_t(before << 4 | after);
    }
    static uint8_t SlotGroups(uint32_t slot) { return uint8_t(slot >> 16); }
    // The slot of `cell` (its column and row in the block) with `groups`.
    static uint32_t SlotOf(uint32_t cell, uint8_t groups) {
        return groups == 0 ? NoCell : cell | uint32_t(groups) << 16;
    }
    // Add for a cell whose block is full.
    void AddToOverflow(int x, int y, int before, int after);
    // The slot of `cell` in `block`, or SlotsPerBlock if it has none.
    static size_t SlotIndex(const Block& block, uint32_t cell);
    static void Split(int side, int reach, std::vector<int>& starts, std::vector<AxisBlocks>& near,
                      int indexStep);

    struct Overflow {
        int X, Y;
        uint8_t Groups;
    };

    int width_ = 0, height_ = 0, reach_ = 0;
    size_t size_ = 0;
    size_t blocksAcross_ = 0;
    std::vector<Block> blocks_;    // row by row of blocks
    std::vector<uint8_t> counts_;  // the slots in use of each block
    std::vector<uint32_t> used_;   // the blocks in use, in the order first used
    std::vector<Overflow> overflow_;
    // [0]: of each column (0-based), then of each row; blockStart_ the first
    // column of each block along x, then the first row along y.
    std::array<std::vector<AxisBlocks>, 2> axisBlocks_;
    std::array<std::vector<int>, 2> blockStart_;
    // Writes the codes of the cells of the nine blocks, returns their number.
    size_t (*nearBlocks_)(const Block* blocks, const uint8_t* counts, const AxisBlocks& across,
                          const AxisBlocks& down, int reach, NearCode* codes) = nullptr;
};

}  // namespace groupsim
