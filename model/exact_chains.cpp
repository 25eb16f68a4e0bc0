/*
 * Recomputes impact scores to the exact double by walking the rings around a cell and adding one
 * table term per cell, looked up by group, ring and occupant. CellImpact and GroupImpacts both
 * rest on ExactSums: the first masks the focal cell that WalkIndexOf finds, the second masks
 * nothing and subtracts a cost afterwards. The grid and tables are held by reference, so both must
 * outlive the object.
 */
#include "model/exact_chains.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "model/extended.h"

namespace groupsim {

// Every addition rounds, so visiting the cells in another order could change a sum's last bits.
template <int N>
void ExactChains::ExactSums(int x, int y, int lastRing, int maskIndex, const int* groups,
                            double* sums) const {
    const uint8_t* centre = grid_.Cell(x, y);
    double s[N] = {};
    for (int i = 1, k = 0; i <= lastRing; ++i) {
        const TermPair* row[N];
        for (int n = 0; n < N; ++n) row[n] = tables_.TermRow(groups[n], i).data();
        for (const int end = k + 4 * i; k < end; ++k) {
            const int h = k == maskIndex ? 0 : centre[grid_.WalkOffset(k)];
            // The reference's chain, one step per group: an extended addition
            // of the exact term, then the rounding to double.
            for (int n = 0; n < N; ++n) s[n] = double(s[n] + row[n][h].Value());
        }
    }
    for (int n = 0; n < N; ++n) sums[n] = s[n];
}

// The chains are independent, so running up to four of them in one walk
// overlaps their rounding latencies.
void ExactChains::ExactSums(int x, int y, int lastRing, int maskIndex, std::span<const int> groups,
                            double* sums) const {
    using Chains = void (ExactChains::*)(int, int, int, int, const int*, double*) const;
    static constexpr Chains SideBySide[] = {&ExactChains::ExactSums<1>, &ExactChains::ExactSums<2>,
                                            &ExactChains::ExactSums<3>, &ExactChains::ExactSums<4>};
    // Ten groups go as 4, 4 and 2; an empty span walks nothing.
    for (size_t first = 0; first < groups.size(); first += 4) {
        const size_t count = std::min<size_t>(4, groups.size() - first);
        (this->*SideBySide[count - 1])(x, y, lastRing, maskIndex, groups.data() + first, sums + first);
    }
}

int ExactChains::WalkIndexOf(int x, int y, int fx, int fy, int lastRing) const {
    const int dx = TorusOffset(fx - x, grid_.Width()), dy = TorusOffset(fy - y, grid_.Height());
    const int ring = std::abs(dx) + std::abs(dy);
    // The centre itself, or a cell beyond the walk, leaves nothing to mask.
    if (ring < 1 || ring > lastRing) return NoMask;
    // The rings inside hold 4 + 8 + ... = 2 * ring * (ring - 1) cells, so ring 2 has indexes 4 to
    // 11.
    for (int k = 2 * ring * (ring - 1); k < 2 * ring * (ring + 1); ++k)
        if (grid_.WalkDx(k) == dx && grid_.WalkDy(k) == dy) return k;
    return NoMask;
}

double ExactChains::CellImpact(int x, int y, int g, int fx, int fy) const {
    double sum;
    const int groups[] = {g};
    ExactSums(x, y, CellImpactRings, WalkIndexOf(x, y, fx, fy, CellImpactRings), groups, &sum);
    return sum;
}

void ExactChains::GroupImpacts(int x, int y, uint32_t groups, std::span<double> scores) const {
    std::array<int, MaxGroups> chosen;
    int count = 0;
    for (int g = 1; g <= groupCount_; ++g) {
        // Minus infinity keeps an unasked group from winning a maximum; scores needs groupCount_
        // entries.
        scores[g - 1] = -std::numeric_limits<double>::infinity();
        if (groups & (1u << (g - 1))) chosen[count++] = g;
    }
    std::array<double, MaxGroups> sums;
    ExactSums(x, y, GroupImpactRings, NoMask, std::span(chosen.data(), count), sums.data());
    const int p = grid_.Group(x, y);
    for (int n = 0; n < count; ++n) {
        const int g = chosen[n];
        // The cost comes off in extended precision, with one rounding to double at the end.
        scores[g - 1] = double(Extended(sums[n]) - tables_.Cost(g, p));
    }
}

// Needs g in 1..groupCount_, the only entries GroupImpacts fills.
double ExactChains::GroupImpact(int x, int y, int g) const {
    std::array<double, MaxGroups> scores;
    GroupImpacts(x, y, 1u << (g - 1), scores);
    return scores[g - 1];
}

}  // namespace groupsim
