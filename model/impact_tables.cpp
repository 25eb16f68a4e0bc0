#include "model/impact_tables.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace groupsim {
namespace {

// The scale is sought downwards from here; only selections whose terms are
// all tiny or zero keep it.
constexpr int FinestFixedPointBits = 40;

TermPair SplitExactly(Extended term) {
    TermPair pair{double(term), 0.0};
    pair.Lo = double(term - pair.Hi);
    // The term has 64 significant bits, so what double(term) drops fits a
    // double; should that ever fail, every score built on it would be wrong.
    if (pair.Value() != term) throw std::logic_error("an impact term does not split into two doubles");
    return pair;
}

}  // namespace

void ImpactTables::Build(const World& world, const WorldParams& params) {
    groupCount_ = world.GroupCount;
    for (int i = 1; i <= MaxRing; ++i) {
        const Extended w = DistanceDecay(i, params.DistancePar);
        for (int g = 1; g <= groupCount_; ++g) {
            for (int h = 0; h <= groupCount_; ++h) {
                // Formed as the reference forms it: f rounded to double, then (2 - f) / w extended.
                const Extended f = ImpactOfDistance(world.GroupDistance[g][h], params.ImpactDist);
                const Extended term = (2 - f) / w;
                terms_[g][i][h] = SplitExactly(term);
            }
        }
    }
    for (int g = 1; g <= groupCount_; ++g)
        for (int p = 0; p <= groupCount_; ++p)
            costs_[g][p] = double(Extended(world.Threshold) * world.GroupDistance[g][p]);
    ChooseFixedPointBits();
    BuildFixedPoint();
    BuildBounds();
    BuildLaneScores();
}

// Each rounded term is off by at most half a unit, so a diamond's fixed-point
// sum lies within 2^S A + 306 units of zero, A being the largest sum of
// |term| over a diamond: the largest S that keeps 2^S A at FixedSumLimit
// less a unit per term leaves every sum within it.
void ImpactTables::ChooseFixedPointBits() {
    constexpr int Terms = 2 * MaxRing * (MaxRing + 1);
    double largest = 0.0;
    for (int g = 1; g <= groupCount_; ++g) {
        double sum = 0.0;
        for (int i = 1; i <= MaxRing; ++i) {
            double ring = 0.0;
            for (int h = 0; h <= groupCount_; ++h) ring = std::max(ring, std::fabs(terms_[g][i][h].Hi));
            sum += 4 * i * ring;
        }
        largest = std::max(largest, sum * 1.001);
    }
    int bits = FinestFixedPointBits;
    while (std::ldexp(largest, bits) > FixedSumLimit - Terms) --bits;
    fixedPointBits_ = bits;
}

void ImpactTables::BuildFixedPoint() {
    const auto toFixedPoint = [&](Extended value) { return Llround(Ldexp(value, fixedPointBits_)); };
    // Scored groups beyond GroupCount must contribute zero to the fixed-point sums.
    fixedTerms_ = {};
    for (int i = 1; i <= MaxRing; ++i)
        for (int g = 1; g <= groupCount_; ++g)
            for (int h = 0; h <= groupCount_; ++h)
                fixedTerms_[i][h][g - 1] = FixedTerm(toFixedPoint(terms_[g][i][h].Value()));
    for (int g = 1; g <= groupCount_; ++g)
        for (int p = 0; p <= groupCount_; ++p) fixedCosts_[g][p] = toFixedPoint(costs_[g][p]);
}

// The exact score R of group g is reached by the chain s_k = fl53(fl64(s_{k-1} + t_k)),
// k = 1..n with n = 2 L (L + 1) terms over rings 1..L, then for GroupImpact
// R = fl53(fl64(s_n - c)) with c the cost, and for CellImpact R = s_n (c = 0).
// Both roundings together have relative error at most v = 2^-53 + 2^-64 + 2^-117.
// With A = sum |t_k| (at most sum over rings of 4i times the ring's largest
// |term|), induction gives |s_k| <= (1 + v)^k A, hence
//     |s_n - sum t_k| <= n v (1 + v)^n A       and
//     |R - (s_n - c)| <= v ((1 + v)^n A + |c|).
// The fixed-point score Z = sum round(2^S t_k) - round(2^S c) is an exact
// integer sum of n + 1 values each off by at most half a unit, so
//     |Z 2^-S - (sum t_k - c)| <= (n + 1) / 2 units.
// Since n v < 1e-12, (1 + v)^n < 1.001, and in units of 2^-S
//     |Z - 2^S R| <= (n + 1) / 2 + 2^S v 1.001 ((n + 1) A + |c|).
// The bound is evaluated in double, so it is widened by a factor 1.01 and
// one unit before rounding up to absorb the errors of its own evaluation.
int64_t ImpactTables::Bound(int g, int lastRing, double cost) const {
    const int n = 2 * lastRing * (lastRing + 1);
    constexpr double v = 0x1p-53 + 0x1p-64 + 0x1p-117;
    double a = 0.0;
    for (int i = 1; i <= lastRing; ++i) {
        double largest = 0.0;
        for (int h = 0; h <= groupCount_; ++h)
            largest = std::max(largest, std::fabs(double(terms_[g][i][h].Value())));
        a += 4 * i * largest;
    }
    const double units =
        (n + 1) / 2.0 + std::ldexp(v * 1.001 * ((n + 1) * a + std::fabs(cost)), fixedPointBits_);
    return int64_t(std::ceil(units * 1.01)) + 1;
}

void ImpactTables::BuildBounds() {
    for (int g = 1; g <= groupCount_; ++g) {
        for (int p = 0; p <= groupCount_; ++p) fixedBounds_[g][p] = Bound(g, GroupImpactRings, costs_[g][p]);
        fixedCellBounds_[g] = Bound(g, CellImpactRings, 0.0);
    }
}

void ImpactTables::BuildLaneScores() {
    constexpr auto Limit = int64_t(FixedSumLimit);
    const auto fits = [](int64_t value) { return value >= -Limit && value <= Limit; };
    scoresFitLanes_ = true;
    for (int p = 0; p <= groupCount_; ++p)
        for (int g = 1; g <= groupCount_; ++g)
            scoresFitLanes_ = scoresFitLanes_ && fits(fixedCosts_[g][p]) && fits(fixedBounds_[g][p]);
    if (!scoresFitLanes_) return;
    // A score is at least -2 FixedSumLimit; this cost leaves an entry past
    // the group count, whose sum is zero, one below.
    constexpr FixedTerm BelowEveryScore = 2 * FixedTerm(FixedSumLimit) + 1;
    for (int p = 0; p <= groupCount_; ++p) {
        LaneScoreRow& row = laneScores_[p];
        row.Costs.fill(BelowEveryScore);
        row.Bounds.fill(0);
        for (int g = 1; g <= groupCount_; ++g) {
            row.Costs[g - 1] = FixedTerm(fixedCosts_[g][p]);
            row.Bounds[g - 1] = FixedTerm(fixedBounds_[g][p]);
        }
    }
}

}  // namespace groupsim
