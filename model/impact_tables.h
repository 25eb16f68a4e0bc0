#pragma once

#include <array>
#include <cstdint>

#include "extended.h"
#include "impact_field.h"
#include "parameters.h"
#include "world.h"

namespace groupsim {

// An extended-precision term held as two doubles whose extended sum is the
// term exactly: half the size of an 80-bit value and quicker to load.
struct TermPair {
    double Hi = 0.0;
    double Lo = 0.0;
    Extended Value() const { return Extended(Hi) + Lo; }
};

// Fixed-point scores count in units of 2^-FixedPointBits. Every table entry
// stays below 2^54 units and a score below 2^64 / 2, so sums never overflow.
inline constexpr int FixedPointBits = 40;

// Everything the impact field needs that depends only on the selections,
// GroupDistance and Threshold, none of which changes during a run: the terms
// (2 - f(GroupDistance[g][h])) / w(i) exactly as the reference forms them,
// their fixed-point roundings, the change costs and the bounds that certify
// the fixed-point scores.
class ImpactTables {
public:
    void Build(const World& world, const WorldParams& params);

    const std::array<TermPair, MaxGroups + 1>& TermRow(int g, int i) const { return terms_[g][i]; }
    // The fixed-point terms of every scored group g (entry g - 1) for a neighbour of group h in ring i.
    const std::array<int64_t, MaxGroups>& FixedTerms(int i, int h) const { return fixedTerms_[i][h]; }
    double Cost(int g, int p) const { return costs_[g][p]; }
    int64_t FixedCost(int g, int p) const { return fixedCosts_[g][p]; }
    // How far, in fixed-point units, the fixed-point GroupImpact of g can lie
    // from the exact one when the centre holds group p.
    int64_t FixedBound(int g, int p) const { return fixedBounds_[g][p]; }
    // The same for the fixed-point CellImpact of g.
    int64_t FixedCellBound(int g) const { return fixedCellBounds_[g]; }

private:
    void BuildBounds();
    int64_t Bound(int g, int lastRing, double cost) const;

    int groupCount_ = 0;
    std::array<std::array<std::array<TermPair, MaxGroups + 1>, MaxRing + 1>, MaxGroups + 1> terms_{};
    // Indexed [ring][neighbour group][scored group - 1], so that one cell's
    // terms for every scored group lie side by side.
    std::array<std::array<std::array<int64_t, MaxGroups>, MaxGroups + 1>, MaxRing + 1> fixedTerms_{};
    std::array<std::array<double, MaxGroups + 1>, MaxGroups + 1> costs_{};
    std::array<std::array<int64_t, MaxGroups + 1>, MaxGroups + 1> fixedCosts_{};
    std::array<std::array<int64_t, MaxGroups + 1>, MaxGroups + 1> fixedBounds_{};
    std::array<int64_t, MaxGroups + 1> fixedCellBounds_{};
};

}  // namespace groupsim
