#include "model/pending_changes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "model/int32_vector.h"
#include "model/kernel_set.h"

#if GROUPSIM_HAS_VECTOR_KERNELS
#include <immintrin.h>
#endif

namespace groupsim {

namespace {

using Block = PendingChanges::Block;
using AxisBlocks = PendingChanges::AxisBlocks;
using NearCode = PendingChanges::NearCode;

// `Width` slots of a block as one vector.
template <int Width>
using SlotVector = Int32Vector<Width>;

// The ring and the code of each of `slots` seen from a cell whose block's
// first cell lies (originX, originY) away.
template <int Width>
GROUPSIM_KERNEL_BODY void SlotRings(const SlotVector<Width>& slots, int originX, int originY,
                                    SlotVector<Width>& rings, SlotVector<Width>& codes) {
    using Slots = SlotVector<Width>;
    const Slots dx = (slots & 255) + originX, dy = (slots >> 8 & 255) + originY;
    rings = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
    codes = rings << PendingChanges::RingShift | slots >> 16;
}

// The codes of `slots`, and in `counts` -1 for those within rings 1..reach,
// which NoCell never is. For vectors of 4 and 8 lanes, which compare into
// vectors on every target.
template <int Width>
GROUPSIM_KERNEL_BODY void SlotCodes(const SlotVector<Width>& slots, int originX, int originY, int reach,
                                    SlotVector<Width>& codes, SlotVector<Width>& counts) {
    SlotVector<Width> rings;
    SlotRings<Width>(slots, originX, originY, rings, codes);
    counts = (rings >= 1) & (rings <= reach);
}

// Block b of the nine around a cell, row by row of blocks, and the offset
// of its first cell from the cell.
GROUPSIM_KERNEL_BODY size_t NinthBlock(const AxisBlocks& across, const AxisBlocks& down, size_t b) {
    return size_t(down.Index[b / 3]) + size_t(across.Index[b % 3]);
}
GROUPSIM_KERNEL_BODY int NinthOriginX(const AxisBlocks& across, size_t b) { return across.Origin[b % 3]; }
GROUPSIM_KERNEL_BODY int NinthOriginY(const AxisBlocks& down, size_t b) { return down.Origin[b / 3]; }

// Stores each of the packed vectors after the codes of those before it.
template <class Packed, class Counts>
GROUPSIM_KERNEL_BODY size_t StoreInTurn(const Packed& packed, const Counts& counts, NearCode* codes) {
    size_t found = 0;
    for (size_t b = 0; b < packed.size(); ++b) {
        std::memcpy(codes + found, &packed[b], sizeof packed[b]);
        found += size_t(counts[b]);
    }
    return found;
}

template <int Width>
GROUPSIM_KERNEL_BODY void LoadSlots(SlotVector<Width>& slots, const Block& block, size_t first) {
    std::memcpy(&slots, &block.Slots[first], sizeof slots);
}

// For each mask of eight lanes, the lanes set in it, first to last, and how
// many they are: the table that packs a vector's codes to the front.
struct LanePacking {
    std::array<std::array<uint8_t, 8>, 256> Lanes{};
    std::array<uint8_t, 256> Count{};
};
constexpr LanePacking MakeLanePacking() {
    LanePacking packing;
    for (int mask = 0; mask < 256; ++mask) {
        for (int lane = 0; lane < 8; ++lane)
            if (mask & (1 << lane))
                packing.Lanes[size_t(mask)][packing.Count[size_t(mask)]++] = uint8_t(lane);
    }
    return packing;
}
constexpr LanePacking Packing = MakeLanePacking();

// A block's slots four at a time, as far as its count, the codes that count
// packed to the front through the table; any compiler's target has vectors
// of four lanes.
GROUPSIM_KERNEL_BODY size_t NearBlocksBody(const Block* blocks, const uint8_t* counts,
                                           const AxisBlocks& across, const AxisBlocks& down, int reach,
                                           NearCode* codes) {
    using Slots = SlotVector<4>;
    size_t found = 0;
    for (size_t b = 0; b < 9; ++b) {
        const size_t index = NinthBlock(across, down, b);
        size_t first = 0;
        do {
            Slots slots, blockCodes, counted;
            LoadSlots<4>(slots, blocks[index], first);
            SlotCodes<4>(slots, NinthOriginX(across, b), NinthOriginY(down, b), reach, blockCodes, counted);
            const unsigned mask = unsigned(counted[0] & 1) | unsigned(counted[1] & 2) |
                                  unsigned(counted[2] & 4) | unsigned(counted[3] & 8);
            for (size_t k = 0; k < 4; ++k) codes[found + k] = NearCode(blockCodes[Packing.Lanes[mask][k]]);
            found += Packing.Count[mask];
            first += 4;
        } while (first < counts[index]);
    }
    return found;
}

size_t NearBlocksBaseline(const Block* blocks, const uint8_t* counts, const AxisBlocks& across,
                          const AxisBlocks& down, int reach, NearCode* codes) {
    return NearBlocksBody(blocks, counts, across, down, reach, codes);
}

#if GROUPSIM_HAS_VECTOR_KERNELS
// Eight slots of a block from `first` on, the codes that count packed to
// the front of `packed` by a permutation from the table; returns their number.
GROUPSIM_AVX2_KERNEL GROUPSIM_KERNEL_BODY size_t PackEight(const Block& block, size_t first, int originX,
                                                           int originY, int reach, SlotVector<8>& packed) {
    using Slots = SlotVector<8>;
    Slots slots, blockCodes, counted;
    LoadSlots<8>(slots, block, first);
    SlotCodes<8>(slots, originX, originY, reach, blockCodes, counted);
    const auto mask = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(__m256i(counted))));
    const __m256i lanes = _mm256_cvtepu8_epi32(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Packing.Lanes[mask].data())));  // NOLINT: its type
    packed = Slots(_mm256_permutevar8x32_epi32(__m256i(blockCodes), lanes));
    return Packing.Count[mask];
}

// The first eight slots of the nine blocks taken first and stored after, so
// that no block waits for the count of the one before, then the last eight
// of the few blocks that hold more.
GROUPSIM_AVX2_KERNEL size_t NearBlocksAvx2(const Block* blocks, const uint8_t* counts,
                                           const AxisBlocks& across, const AxisBlocks& down, int reach,
                                           NearCode* codes) {
    using Slots = SlotVector<8>;
    constexpr size_t Half = PendingChanges::SlotsPerBlock / 2;
    const AxisBlocks x = across, y = down;
    std::array<Slots, 9> packed;
    std::array<size_t, 9> packedCount;
    for (size_t b = 0; b < 9; ++b)
        packedCount[b] = PackEight(blocks[NinthBlock(x, y, b)], 0, NinthOriginX(x, b), NinthOriginY(y, b),
                                   reach, packed[b]);
    size_t found = StoreInTurn(packed, packedCount, codes);
    for (size_t b = 0; b < 9; ++b) {
        const size_t index = NinthBlock(x, y, b);
        if (counts[index] <= Half) continue;
        Slots last;
        const size_t count =
            PackEight(blocks[index], Half, NinthOriginX(x, b), NinthOriginY(y, b), reach, last);
        std::memcpy(codes + found, &last, sizeof last);
        found += count;
    }
    return found;
}

// A block's 16 slots are one vector, packed by the processor's own
// instruction. The nine blocks are taken first and stored after, so that no
// block waits for the count of the one before. (The compiler's vectors do
// the arithmetic, where GCC 12's intrinsics warn of undefined lanes, but
// their comparisons, which GCC 12 takes lane by lane at this width.)
GROUPSIM_AVX512_KERNEL size_t NearBlocksAvx512(const Block* blocks, const uint8_t*, const AxisBlocks& across,
                                               const AxisBlocks& down, int reach, NearCode* codes) {
    using Slots = SlotVector<16>;
    static_assert(sizeof(Slots) == sizeof(Block));
    const AxisBlocks x = across, y = down;
    std::array<Slots, 9> packed;
    std::array<int, 9> countedCells;
    for (size_t b = 0; b < 9; ++b) {
        Slots slots, rings, blockCodes;
        LoadSlots<16>(slots, blocks[NinthBlock(x, y, b)], 0);
        SlotRings<16>(slots, NinthOriginX(x, b), NinthOriginY(y, b), rings, blockCodes);
        // Ring - 1 below reach, as unsigned numbers: rings 1..reach.
        const Slots beyond = rings - 1, reaches = Slots{} + reach;
        const __mmask16 mask = _mm512_cmplt_epu32_mask(__m512i(beyond), __m512i(reaches));
        packed[b] = Slots(_mm512_maskz_compress_epi32(mask, __m512i(blockCodes)));
        countedCells[b] = __builtin_popcount(mask);
    }
    return StoreInTurn(packed, countedCells, codes);
}
#endif

}  // namespace

// Every slot compared at once: a loop as far as the block's count would end
// where no predictor could foresee.
size_t PendingChanges::SlotIndex(const Block& block, uint32_t cell) {
    using Slots = SlotVector<4>;
    // At most one slot holds the cell: its lane + 1 is the one lane not 0.
    Slots found{};
    for (size_t first = 0; first < SlotsPerBlock; first += 4) {
        Slots slots;
        LoadSlots<4>(slots, block, first);
        const Slots lanes = Slots{1, 2, 3, 4} + int32_t(first);
        found |= ((slots & 0xFFFF) == int32_t(cell)) & lanes;
    }
    const int32_t lane = found[0] | found[1] | found[2] | found[3];
    return lane == 0 ? SlotsPerBlock : size_t(lane - 1);
}

// Blocks of side / (side / reach) cells, rounded down or up: at least reach,
// and fewer than 1.5 reach + 1, as there are at least two.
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
#if GROUPSIM_HAS_VECTOR_KERNELS
    nearBlocks_ = ForChosenKernels(&NearBlocksBaseline, &NearBlocksAvx2, &NearBlocksAvx512);
#else
    nearBlocks_ = &NearBlocksBaseline;
#endif
}

void PendingChanges::Add(int x, int y, int before, int after) {
    const AxisBlocks &across = axisBlocks_[0][size_t(x) - 1], &down = axisBlocks_[1][size_t(y) - 1];
    const size_t index = size_t(down.Index[1]) + size_t(across.Index[1]);
    const uint32_t cell = uint32_t(-across.Origin[1]) | uint32_t(-down.Origin[1]) << 8;
    Block& block = blocks_[index];
    uint8_t& count = counts_[index];
    // A cell back at its first group is no longer pending: its slot becomes
    // NoCell, and a further change takes a new one.
    if (const size_t k = SlotIndex(block, cell); k < SlotsPerBlock) {
        uint32_t& slot = block.Slots[k];
        slot = SlotOf(cell, Packed(Before(SlotGroups(slot)), after));
        size_ -= slot == NoCell;
        return;
    }
    // Only a block that is full has cells in the overflow, as a count never
    // falls before the drain.
    if (count == SlotsPerBlock) return AddToOverflow(x, y, before, after);
    if (before == after) return;
    if (count == 0) used_.push_back(uint32_t(index));
    block.Slots[count++] = SlotOf(cell, Packed(before, after));
    ++size_;
}

void PendingChanges::AddToOverflow(int x, int y, int before, int after) {
    const auto pending = std::find_if(overflow_.begin(), overflow_.end(),
                                      [&](const Overflow& o) { return o.X == x && o.Y == y; });
    if (pending == overflow_.end()) {
        if (before == after) return;
        overflow_.push_back({x, y, Packed(before, after)});
        ++size_;
        return;
    }
    pending->Groups = Packed(Before(pending->Groups), after);
    if (pending->Groups == 0) {
        *pending = overflow_.back();
        overflow_.pop_back();
        --size_;
    }
}

}  // namespace groupsim
