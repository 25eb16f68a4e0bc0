#include "fast_impact_field.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace groupsim {

void FastImpactField::Attach(const World& world, const WorldParams& params, int summedRings) {
    tables_.Build(world, params);
    groupCount_ = world.GroupCount;
    summedRings_ = summedRings;
    width_ = world.Width();
    height_ = world.Height();
    stride_ = height_ + 2 * Pad;
    padded_.assign(size_t(width_ + 2 * Pad) * size_t(stride_), 0);
    lanes_ = groupCount_ <= 4 ? 4 : MaxGroups;
    fixedSums_.assign(size_t(width_) * size_t(height_) * size_t(lanes_), 0);
    BuildWalk();
    emptyCells_ = 0;
    for (int x = 1; x <= width_; ++x) {
        for (int y = 1; y <= height_; ++y) {
            CopyGroup(x, y, uint8_t(world.Grid[x][y].Group));
            emptyCells_ += world.Grid[x][y].Group == 0;
        }
    }
    if (lanes_ == 4)
        FillFixedSums<4>();
    else
        FillFixedSums<MaxGroups>();
}

// Lanes, a fixed width of at least GroupCount, lets the loops over the groups
// unroll and vectorise; the lanes beyond GroupCount add zeros.
template <int Lanes>
void FastImpactField::FillFixedSums() {
    for (int x = 1; x <= width_; ++x) {
        for (int y = 1; y <= height_; ++y) {
            const uint8_t* centre = &padded_[PaddedIndex(x, y)];
            int64_t sums[Lanes] = {};
            for (int i = 1, k = 0; i <= summedRings_; ++i) {
                for (const int end = k + 4 * i; k < end; ++k) {
                    const int64_t* terms = tables_.FixedTerms(i, centre[walkOffset_[k]]).data();
                    for (int lane = 0; lane < Lanes; ++lane) sums[lane] += terms[lane];
                }
            }
            std::copy_n(sums, Lanes, FixedSums(x, y));
        }
    }
}

// Ring cells as offsets from the centre of a world just large enough that
// no coordinate wraps, so the walk order is the reference's own.
void FastImpactField::BuildWalk() {
    constexpr int c = MaxRing + 1, side = 2 * MaxRing + 1;
    int k = 0;
    for (int i = 1; i <= MaxRing; ++i) {
        for (CellPos cell : RingCells(c, c, i, side, side)) {
            walkDx_[k] = int8_t(cell.X - c);
            walkDy_[k] = int8_t(cell.Y - c);
            walkOffset_[k] = walkDx_[k] * stride_ + walkDy_[k];
            ++k;
        }
    }
}

// Writes the group into the cell and into each of its wrapped copies in the padding.
void FastImpactField::CopyGroup(int x, int y, uint8_t group) {
    const int paddedWidth = width_ + 2 * Pad;
    for (int px = x - 1 + Pad - width_; px < paddedWidth; px += width_) {
        if (px < 0) continue;
        for (int py = y - 1 + Pad - height_; py < stride_; py += height_)
            if (py >= 0) padded_[size_t(px) * stride_ + py] = group;
    }
}

void FastImpactField::GroupWritten(const World& world, int x, int y) {
    const int before = padded_[PaddedIndex(x, y)];
    const int after = world.Grid[x][y].Group;
    if (before == after) return;
    emptyCells_ += (after == 0) - (before == 0);
    if (lanes_ == 4)
        ShiftFixedSums<4>(x, y, before, after);
    else
        ShiftFixedSums<MaxGroups>(x, y, before, after);
    CopyGroup(x, y, uint8_t(after));
}

// Every cell within 17 rings sees (x, y) at the same ring number from the
// other side: its sums move by the difference of the two groups' terms.
template <int Lanes>
void FastImpactField::ShiftFixedSums(int x, int y, int before, int after) {
    std::array<std::array<int64_t, MaxGroups>, MaxRing + 1> change;
    for (int i = 1; i <= summedRings_; ++i)
        for (int lane = 0; lane < Lanes; ++lane)
            change[i][lane] = tables_.FixedTerms(i, after)[lane] - tables_.FixedTerms(i, before)[lane];
    for (int i = 1, k = 0; i <= summedRings_; ++i) {
        const int64_t* ringChange = change[i].data();
        for (const int end = k + 4 * i; k < end; ++k) {
            int64_t* sums = FixedSums(Wrap(x + walkDx_[k], width_), Wrap(y + walkDy_[k], height_));
            for (int lane = 0; lane < Lanes; ++lane) sums[lane] += ringChange[lane];
        }
    }
}

int64_t FastImpactField::FixedGroupImpact(int x, int y, int g) const {
    const int p = padded_[PaddedIndex(x, y)];
    return FixedSums(x, y)[g - 1] - tables_.FixedCost(g, p);
}

uint32_t FastImpactField::Contenders(int x, int y) const {
    const int p = padded_[PaddedIndex(x, y)];
    const int64_t* sums = FixedSums(x, y);
    std::array<int64_t, MaxGroups> score;
    int lead = 0;
    for (int g = 1; g <= groupCount_; ++g) {
        score[g - 1] = sums[g - 1] - tables_.FixedCost(g, p);
        if (score[g - 1] > score[lead]) lead = g - 1;
    }
    // A group whose highest possible score lies below the leader's lowest
    // possible one cannot be among the exact top scores.
    const int64_t floor = score[lead] - tables_.FixedBound(lead + 1, p);
    uint32_t contenders = 0;
    for (int g = 1; g <= groupCount_; ++g)
        if (score[g - 1] + tables_.FixedBound(g, p) >= floor) contenders |= 1u << (g - 1);
    return contenders;
}

template <int N>
void FastImpactField::ExactSums(int x, int y, int lastRing, int maskIndex, const int* groups,
                                double* sums) const {
    const uint8_t* centre = &padded_[PaddedIndex(x, y)];
    double s[N] = {};
    for (int i = 1, k = 0; i <= lastRing; ++i) {
        const TermPair* row[N];
        for (int n = 0; n < N; ++n) row[n] = tables_.TermRow(groups[n], i).data();
        for (const int end = k + 4 * i; k < end; ++k) {
            const int h = k == maskIndex ? 0 : centre[walkOffset_[k]];
            // The reference's chain, one step per group: an extended addition
            // of the exact term, then the rounding to double.
            for (int n = 0; n < N; ++n) s[n] = double(s[n] + row[n][h].Value());
        }
    }
    for (int n = 0; n < N; ++n) sums[n] = s[n];
}

// The chains are independent, so running up to four of them in one walk
// overlaps their rounding latencies.
void FastImpactField::ExactSums(int x, int y, int lastRing, int maskIndex, std::span<const int> groups,
                                double* sums) const {
    using Chains = void (FastImpactField::*)(int, int, int, int, const int*, double*) const;
    static constexpr Chains SideBySide[] = {&FastImpactField::ExactSums<1>, &FastImpactField::ExactSums<2>,
                                            &FastImpactField::ExactSums<3>, &FastImpactField::ExactSums<4>};
    for (size_t first = 0; first < groups.size(); first += 4) {
        const size_t count = std::min<size_t>(4, groups.size() - first);
        (this->*SideBySide[count - 1])(x, y, lastRing, maskIndex, groups.data() + first, sums + first);
    }
}

namespace {

// An offset between two coordinates on a circle of `side`, taken into -side/2..side/2.
int TorusOffset(int d, int side) { return d > side / 2 ? d - side : d < -(side / 2) ? d + side : d; }

}  // namespace

int FastImpactField::RingDistance(int x, int y, int fx, int fy) const {
    return std::abs(TorusOffset(fx - x, width_)) + std::abs(TorusOffset(fy - y, height_));
}

int64_t FastImpactField::FixedCellImpact(int x, int y, int g, CellPos focal) const {
    int64_t score = FixedSums(x, y)[g - 1];
    // The focal cell counts as empty: its agent, of group g, is the one moving.
    const int ring = RingDistance(x, y, focal.X, focal.Y);
    if (ring >= 1 && ring <= CellImpactRings)
        score += tables_.FixedTerms(ring, 0)[g - 1] - tables_.FixedTerms(ring, g)[g - 1];
    return score;
}

int FastImpactField::WalkIndexOf(int x, int y, int fx, int fy, int lastRing) const {
    const int dx = TorusOffset(fx - x, width_), dy = TorusOffset(fy - y, height_);
    const int ring = std::abs(dx) + std::abs(dy);
    if (ring < 1 || ring > lastRing) return NoMask;
    for (int k = 2 * ring * (ring - 1); k < 2 * ring * (ring + 1); ++k)
        if (walkDx_[k] == dx && walkDy_[k] == dy) return k;
    return NoMask;
}

double FastImpactField::CellImpact(int x, int y, int g, int fx, int fy) const {
    double sum;
    const int groups[] = {g};
    ExactSums(x, y, CellImpactRings, WalkIndexOf(x, y, fx, fy, CellImpactRings), groups, &sum);
    return sum;
}

void FastImpactField::GroupImpacts(int x, int y, uint32_t groups, std::span<double> scores) const {
    std::array<int, MaxGroups> chosen;
    int count = 0;
    for (int g = 1; g <= groupCount_; ++g) {
        scores[g - 1] = -std::numeric_limits<double>::infinity();
        if (groups & (1u << (g - 1))) chosen[count++] = g;
    }
    std::array<double, MaxGroups> sums;
    ExactSums(x, y, GroupImpactRings, NoMask, std::span(chosen.data(), count), sums.data());
    const int p = padded_[PaddedIndex(x, y)];
    for (int n = 0; n < count; ++n) {
        const int g = chosen[n];
        scores[g - 1] = double(Extended(sums[n]) - tables_.Cost(g, p));
    }
}

double FastImpactField::GroupImpact(int x, int y, int g) const {
    std::array<double, MaxGroups> scores;
    GroupImpacts(x, y, 1u << (g - 1), scores);
    return scores[g - 1];
}

}  // namespace groupsim
