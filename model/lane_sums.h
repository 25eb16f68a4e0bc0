#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "model/impact_tables.h"
#include "model/int32_vector.h"
#include "model/world.h"

namespace groupsim {

// A cell's fixed-point sums, one lane per group, as one vector of the
// compiler's, the lanes rounded up to 4, 8 or 16, so that adding a cell's
// terms is one vector addition (or two or four) on every target. A row of
// the tables holds zeros past the group count, and so do the lanes of these
// vectors.
template <int Lanes>
constexpr int VectorLanes = Lanes <= 4   ? 4
                            : Lanes <= 8 ? 8
                                         : 16;
static_assert(VectorLanes<MaxGroups> <= ImpactTables::LaneRowEntries, "a row of lane scores loads whole");
static_assert(std::is_same_v<FixedTerm, int32_t>, "a cell's lanes are vectors of 32-bit integers");
template <int Lanes>
using LaneSums = Int32Vector<VectorLanes<Lanes>>;

// f(std::integral_constant<int, groupCount>): the loops over a cell's lanes
// then run to a count known at compile time, one instantiation per group
// count, so that they unroll and vectorise.
template <class F>
void ForLanes(int groupCount, F&& f) {
    [&]<int... Counts>(std::integer_sequence<int, Counts...>) {
        ((groupCount == Counts + 1 ? f(std::integral_constant<int, Counts + 1>{}) : void()), ...);
    }
    (std::make_integer_sequence<int, MaxGroups>{});
}

// Vectors are taken by reference only: passed or returned by value, their
// registers would depend on the instruction set of the caller.

// The first `count` lanes from `from`, the others zero.
template <int Lanes>
void LoadLanes(LaneSums<Lanes>& lanes, const FixedTerm* from, int count) {
    lanes = LaneSums<Lanes>{};
    std::memcpy(&lanes, from, size_t(count) * sizeof(FixedTerm));
}

// A cell's stored sums, or its padding twin's: a whole vector's load, the
// lanes past the group count cleared, for a load of Lanes terms alone goes
// through the stack and waits there for the stores before it (see
// BENCHMARKS.md, section "Prefetches that ran"). The sums hold a vector's
// padding past their end.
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

}  // namespace groupsim
