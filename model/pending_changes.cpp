#include "model/pending_changes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "model/kernel_set.h"

#if GROUPSIM_HAS_VECTOR_KERNELS
#include <immintrin.h>
#endif

namespace groupsim {

namespace {

using Block = PendingChanges::Block;
using AxisBlocks = PendingChanges::AxisBlocks;
using NearCode = PendingChanges::NearCode;

// The code of a slot seen from a cell whose block's first cell lies
// (originX, originY) away, and whether it counts: within rings 1..reach, and
// not back at its first group.
GROUPSIM_KERNEL_BODY NearCode SlotCode(uint32_t slot, int originX, int originY, int reach, bool& counts) {
    const int ring = std::abs(originX + int(slot & 255)) + std::abs(originY + int(slot >> 8 & 255));
    const uint32_t groups = slot >> 16 & 255;
    counts = unsigned(ring - 1) < unsigned(reach) && groups != 0;
    return NearCode(ring) << 8 | groups;
}

// The cells of each block in turn, the codes appended without a branch on
// whether they count.
template <int Unused = 0>
GROUPSIM_KERNEL_BODY size_t NearBlocksBody(const Block* blocks, const uint8_t* counts,
                                           const AxisBlocks& across, const AxisBlocks& down, int reach,
                                           NearCode* codes) {
    size_t found = 0;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            const size_t index = size_t(down.Index[j]) + size_t(across.Index[i]);
            const Block& block = blocks[index];
            for (size_t k = 0; k < counts[index]; ++k) {
                bool counted;
                codes[found] = SlotCode(block.Slots[k], across.Origin[i], down.Origin[j], reach, counted);
                found += counted;
            }
        }
    }
    return found;
}

size_t NearBlocksBaseline(const Block* blocks, const uint8_t* counts, const AxisBlocks& across,
                          const AxisBlocks& down, int reach, NearCode* codes) {
    return NearBlocksBody(blocks, counts, across, down, reach, codes);
}

#if GROUPSIM_HAS_VECTOR_KERNELS
GROUPSIM_AVX2_KERNEL size_t NearBlocksAvx2(const Block* blocks, const uint8_t* counts,
                                           const AxisBlocks& across, const AxisBlocks& down, int reach,
                                           NearCode* codes) {
    return NearBlocksBody(blocks, counts, across, down, reach, codes);
}

// A block's 16 slots are one vector: every code formed at once, and those
// that count packed to the front. The nine blocks are taken first and
// stored after, so that no block waits for the count of the one before.
// (The arithmetic is written with the compiler's vectors: GCC 12's
// intrinsics for it warn of undefined lanes.)
GROUPSIM_AVX512_KERNEL size_t NearBlocksAvx512(const Block* blocks, const uint8_t*, const AxisBlocks& across,
                                               const AxisBlocks& down, int reach, NearCode* codes) {
    using Slots = int32_t __attribute__((vector_size(sizeof(Block))));
    static_assert(sizeof(Slots) == sizeof(__m512i));
    const AxisBlocks x = across, y = down;
    std::array<Slots, 9> counted;  // the codes that count, to the front
    std::array<int, 9> countedCells;
    for (size_t b = 0; b < 9; ++b) {
        const size_t i = b % 3, j = b / 3;
        Slots slots;
        std::memcpy(&slots, &blocks[size_t(y.Index[j]) + size_t(x.Index[i])], sizeof slots);
        const Slots dx = (slots & 255) + x.Origin[i], dy = (slots >> 8 & 255) + y.Origin[j];
        const Slots ring = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy), groups = slots >> 16 & 255;
        const Slots beyond = ring - 1, rings = Slots{} + reach;
        const __mmask16 inReach = _mm512_cmplt_epu32_mask(__m512i(beyond), __m512i(rings)) &
                                  _mm512_test_epi32_mask(__m512i(groups), __m512i(groups));
        const Slots code = ring << 8 | groups;
        counted[b] = Slots(_mm512_maskz_compress_epi32(inReach, __m512i(code)));
        countedCells[b] = __builtin_popcount(inReach);
    }
    size_t found = 0;
    for (size_t b = 0; b < 9; ++b) {
        std::memcpy(codes + found, &counted[b], sizeof counted[b]);
        found += size_t(countedCells[b]);
    }
    return found;
}
#else
constexpr auto NearBlocksAvx2 = NearBlocksBaseline;
constexpr auto NearBlocksAvx512 = NearBlocksBaseline;
#endif

}  // namespace

// Blocks of side / (side / reach) cells, rounded down or up: at least reach,
// and fewer than 2 reach as the side is at least 2 reach + 1.
void PendingChanges::Split(int side, int reach, std::vector<int>& starts, std::vector<AxisBlocks>& near,
                           int indexStep) {
    const int count = side / reach;
    starts.resize(size_t(count));
    for (int k = 0; k < count; ++k) starts[size_t(k)] = k * side / count;
    near.resize(size_t(side));
    for (int block = 0, c = 0; c < side; ++c) {
        if (block + 1 < count && c == starts[size_t(block) + 1]) ++block;
        const int before = block == 0 ? count - 1 : block - 1, after = block + 1 == count ? 0 : block + 1;
        near[size_t(c)] = {{before * indexStep, block * indexStep, after * indexStep},
                           {block == 0 ? starts[size_t(before)] - side - c : starts[size_t(before)] - c,
                            starts[size_t(block)] - c, after == 0 ? side - c : starts[size_t(after)] - c}};
    }
}

void PendingChanges::Reset(int width, int height, int reach) {
    if (!Fits(width, height, reach))
        throw std::invalid_argument(
            "pending changes reach 1 to 28 rings, on a torus of 2 reach + 1 cells a side");
    width_ = width;
    height_ = height;
    reach_ = reach;
    Split(width, reach, blockStart_[0], axisBlocks_[0], 1);
    blocksAcross_ = blockStart_[0].size();
    Split(height, reach, blockStart_[1], axisBlocks_[1], int(blocksAcross_));
    blocks_.assign(blocksAcross_ * blockStart_[1].size(), {});
    counts_.assign(blocks_.size(), 0);
    used_.clear();
    overflow_.clear();
    size_ = 0;
    nearBlocks_ = ForChosenKernels(&NearBlocksBaseline, &NearBlocksAvx2, &NearBlocksAvx512);
}

void PendingChanges::Add(int x, int y, int before, int after) {
    const AxisBlocks &across = axisBlocks_[0][size_t(x) - 1], &down = axisBlocks_[1][size_t(y) - 1];
    const size_t index = size_t(down.Index[1]) + size_t(across.Index[1]);
    const uint32_t cell = uint32_t(-across.Origin[1]) | uint32_t(-down.Origin[1]) << 8;
    Block& block = blocks_[index];
    uint8_t& count = counts_[index];
    for (size_t k = 0; k < count; ++k) {
        uint32_t& slot = block.Slots[k];
        if ((slot & 0xFFFF) == cell) {
            slot = cell | uint32_t(Rewritten(SlotGroups(slot), before, after)) << 16;
            return;
        }
    }
    if (count < SlotsPerBlock) {
        if (count == 0) used_.push_back(uint32_t(index));
        block.Slots[count++] = cell | uint32_t(Packed(before, after)) << 16;
        ++size_;
        return;
    }
    for (Overflow& pending : overflow_) {
        if (pending.X == x && pending.Y == y) {
            pending.Groups = Rewritten(pending.Groups, before, after);
            return;
        }
    }
    overflow_.push_back({x, y, Packed(before, after)});
    ++size_;
}

size_t PendingChanges::Near(int x, int y, NearCodes& codes) const {
    size_t found = nearBlocks_(blocks_.data(), counts_.data(), axisBlocks_[0][size_t(x) - 1],
                               axisBlocks_[1][size_t(y) - 1], reach_, codes.data());
    for (const Overflow& pending : overflow_) {
        const int ring =
            std::abs(TorusOffset(pending.X - x, width_)) + std::abs(TorusOffset(pending.Y - y, height_));
        if (ring >= 1 && ring <= reach_ && pending.Groups != 0)
            codes[found++] = NearCode(ring) << 8 | pending.Groups;
    }
    std::fill_n(codes.begin() + ptrdiff_t(found), NearChunk, 0);
    return found;
}

}  // namespace groupsim
