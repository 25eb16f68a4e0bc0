#pragma once

#include <array>
#include <cstdint>

#include "model/extended.h"
#include "model/impact_field.h"
#include "model/parameters.h"
#include "model/world.h"

namespace groupsim {

// An extended-precision term held as two doubles whose extended sum is the
// term exactly: half the size of an 80-bit value and quicker to load.
struct TermPair {
    double Hi = 0.0;
    double Lo = 0.0;
    Extended Value() const { return Extended(Hi) + Lo; }
};

// Fixed-point terms and their sums are 32-bit integers in units of
// 2^-FixedPointBits(), a scale chosen for each set of selections so that the
// terms of any diamond of MaxRing rings add up to at most FixedSumLimit in
// magnitude: a few such sums added stay within 32 bits, and the sums of a
// large world take half the memory, and half the vector steps, of 64-bit ones.
// Scores, a sum less a change cost, are formed in 64 bits.
using FixedTerm = int32_t;
inline constexpr double FixedSumLimit = 0x1p29;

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
    const std::array<FixedTerm, MaxGroups>& FixedTerms(int i, int h) const { return fixedTerms_[i][h]; }
    int FixedPointBits() const { return fixedPointBits_; }
    double Cost(int g, int p) const { return costs_[g][p]; }
    int64_t FixedCost(int g, int p) const { return fixedCosts_[g][p]; }
    // How far, in fixed-point units, the fixed-point GroupImpact of g can lie
    // from the exact one when the centre holds group p.
    int64_t FixedBound(int g, int p) const { return fixedBounds_[g][p]; }
    // The same for the fixed-point CellImpact of g.
    int64_t FixedCellBound(int g) const { return fixedCellBounds_[g]; }

    // The change costs and bounds of every scored group g (entry g - 1) for
    // a centre of group p, in 32 bits, where ScoresFitLanes(). Past the group
    // count a cost keeps the entry's score below every group's, with bound 0.
    // A row holds MaxGroups entries rounded up to a whole vector of 4, 8 or 16.
    static constexpr int LaneRowEntries = 16;
    static_assert(MaxGroups <= LaneRowEntries);
    struct LaneScoreRow {
        std::array<FixedTerm, LaneRowEntries> Costs, Bounds;
    };
    const LaneScoreRow& LaneScores(int p) const { return laneScores_[p]; }
    // Whether every cost and bound lies within FixedSumLimit, as every sum
    // does: then a score (a sum less a cost), and a score with its bound
    // added, stay within 32 bits.
    bool ScoresFitLanes() const { return scoresFitLanes_; }

private:
    void ChooseFixedPointBits();
    void BuildFixedPoint();
    void BuildBounds();
    void BuildLaneScores();
    int64_t Bound(int g, int lastRing, double cost) const;

    int groupCount_ = 0;
    int fixedPointBits_ = 0;
    std::array<std::array<std::array<TermPair, MaxGroups + 1>, MaxRing + 1>, MaxGroups + 1> terms_{};
    // Indexed [ring][neighbour group][scored group - 1], so that one cell's
    // terms for every scored group lie side by side.
    std::array<std::array<std::array<FixedTerm, MaxGroups>, MaxGroups + 1>, MaxRing + 1> fixedTerms_{};
    std::array<std::array<double, MaxGroups + 1>, MaxGroups + 1> costs_{};
    std::array<std::array<int64_t, MaxGroups + 1>, MaxGroups + 1> fixedCosts_{};
    std::array<std::array<int64_t, MaxGroups + 1>, MaxGroups + 1> fixedBounds_{};
    std::array<int64_t, MaxGroups + 1> fixedCellBounds_{};
    std::array<LaneScoreRow, MaxGroups + 1> laneScores_{};
    bool scoresFitLanes_ = false;
};

}  // namespace groupsim
