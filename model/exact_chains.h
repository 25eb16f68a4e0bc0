#pragma once

#include <cstdint>
#include <span>

#include "model/impact_tables.h"
#include "model/padded_group_grid.h"

namespace groupsim {

// CellImpact and GroupImpact as the very doubles of the reference: its
// chains of extended additions, each rounded to double, term by term in the
// reference's walk order, read from the padded grid where no ring wraps.
class ExactChains {
public:
    ExactChains(const PaddedGroupGrid& grid, const ImpactTables& tables, int groupCount)
        : grid_(grid), tables_(tables), groupCount_(groupCount) {}

    double CellImpact(int x, int y, int g, int fx, int fy) const;
    double GroupImpact(int x, int y, int g) const;
    // scores[g - 1] := GroupImpact(x, y, g) for the groups in `groups`, and
    // minus infinity for the others.
    void GroupImpacts(int x, int y, uint32_t groups, std::span<double> scores) const;

private:
    static constexpr int NoMask = -1;

    // The walk index of (fx, fy) seen from (x, y), if it lies within
    // rings 1..lastRing, else NoMask.
    int WalkIndexOf(int x, int y, int fx, int fy, int lastRing) const;
    // sums[n] := the chain of groups[n] over rings 1..lastRing around (x, y),
    // the cell at walk index maskIndex taken as empty.
    template <int N>
    void ExactSums(int x, int y, int lastRing, int maskIndex, const int* groups, double* sums) const;
    void ExactSums(int x, int y, int lastRing, int maskIndex, std::span<const int> groups,
                   double* sums) const;

    const PaddedGroupGrid& grid_;
    const ImpactTables& tables_;
    int groupCount_;
};

}  // namespace groupsim
