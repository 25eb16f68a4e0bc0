#pragma once

#include <array>

#include "model/parameters.h"
#include "model/world.h"

namespace groupsim {

inline constexpr int CellImpactRings = 15;
inline constexpr int GroupImpactRings = 17;
inline constexpr int MaxRing = GroupImpactRings;

// f(d) of the selected kernel (the "impact(dist)" item), carried in extended
// precision and rounded once to double.
double ImpactOfDistance(double d, int impactDist);

// The divisor of ring i under the selected decay (the "Distance Par" item).
double DistanceDecay(int i, int distancePar);

// The 4i cells at wrap-around Manhattan distance i from a centre, in walk order.
class Ring {
public:
    const CellPos* begin() const { return cells_.data(); }
    const CellPos* end() const { return cells_.data() + count_; }
    int size() const { return count_; }
    const CellPos& operator[](int k) const { return cells_[k]; }

private:
    friend Ring RingCells(int x, int y, int i, int width, int height);
    std::array<CellPos, 4 * size_t(MaxRing)> cells_;
    int count_ = 0;
};

// The ring of cells at distance i from (x, y) in a width x height world.
Ring RingCells(int x, int y, int i, int width, int height);

// Pull of the neighbourhood of (x, y) towards group g for an agent standing
// on the focal cell, which counts as empty.
double CellImpact(const World& world, const WorldParams& params, int x, int y, int g, int fx, int fy);

// Pull of the neighbourhood of (x, y) towards group g, less the cost of
// leaving the group that the cell holds.
double GroupImpact(const World& world, const WorldParams& params, int x, int y, int g);

}  // namespace groupsim
