#include "model/spatial_measures.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace groupsim {

namespace {

// Divisible by every possible number of occupied neighbour positions.
constexpr int64_t LikeUnit = 840;
// LikeUnit / occupied, for occupied = 1..8.
constexpr int64_t UnitsPerNeighbour[9] = {0, 840, 420, 280, 210, 168, 140, 120, 105};

std::optional<double> Mean(int64_t units, int64_t agents) {
    // Both operands are below 2^53, so they are exact and the quotient is rounded once.
    if (agents == 0) return std::nullopt;
    return double(units) / double(agents * LikeUnit);
}

std::optional<double> Share(int64_t part, int64_t whole) {
    if (whole == 0) return std::nullopt;
    return double(part) / double(whole);
}

void CheckArguments(int width, int height, int groupCount, std::span<const int32_t> groups) {
    if (width < 1 || height < 1 || groupCount < 0)
        throw std::invalid_argument("a world needs positive sides and a group count of at least 0");
    if (int64_t(width) * height > std::numeric_limits<int32_t>::max())
        throw std::invalid_argument("a world of more than 2^31 - 1 cells");
    if (groups.size() != size_t(width) * size_t(height))
        throw std::invalid_argument("the cells given are not width x height");
    const auto outside = [groupCount](int32_t g) { return g < 0 || g > groupCount; };
    if (std::any_of(groups.begin(), groups.end(), outside))
        throw std::invalid_argument("a cell holds a group outside 0..groupCount");
}

}  // namespace

const SpatialMeasures& SpatialMeasurer::Measure(int width, int height, int groupCount,
                                                std::span<const int32_t> groups) {
    CheckArguments(width, height, groupCount, groups);
    likeUnits_.assign(groupCount + 1, 0);
    likeAgents_.assign(groupCount + 1, 0);
    measures_.Clusters.assign(groupCount, 0);
    measures_.Largest.assign(groupCount, 0);

    SumLikeShares(width, height, groups);
    VisitEdges(width, height, groups);
    CountClusters(groups);

    int64_t units = 0, agents = 0;
    measures_.GroupLikeShare.assign(groupCount, std::nullopt);
    for (int g = 1; g <= groupCount; ++g) {
        measures_.GroupLikeShare[g - 1] = Mean(likeUnits_[g], likeAgents_[g]);
        units += likeUnits_[g];
        agents += likeAgents_[g];
    }
    measures_.LikeShare = Mean(units, agents);
    measures_.Interface = Share(differingEdges_, edges_);
    return measures_;
}

void SpatialMeasurer::SumLikeShares(int width, int height, std::span<const int32_t> groups) {
    for (int x = 0; x < width; ++x) {
        const int32_t* columns[3] = {&groups[size_t((x + width - 1) % width) * height],
                                     &groups[size_t(x) * height], &groups[size_t((x + 1) % width) * height]};
        for (int y = 0; y < height; ++y) {
            const int32_t group = columns[1][y];
            if (group == 0) continue;
            const int rows[3] = {y == 0 ? height - 1 : y - 1, y, y + 1 == height ? 0 : y + 1};
            // The 3 x 3 block around the cell, less the cell itself at its centre.
            int occupied = -1, alike = -1;
            for (const int32_t* column : columns)
                for (int row : rows) {
                    occupied += column[row] != 0;
                    alike += column[row] == group;
                }
            if (occupied == 0) continue;
            likeUnits_[group] += alike * UnitsPerNeighbour[occupied];
            ++likeAgents_[group];
        }
    }
}

void SpatialMeasurer::VisitEdges(int width, int height, std::span<const int32_t> groups) {
    parent_.assign(groups.size(), -1);
    edges_ = differingEdges_ = 0;
    // Inside the grid, column after column, each cell with the one above and
    // the one to its left. The root of the cell above is at hand, so a run of
    // one group down a column joins without a search.
    for (int x = 0; x < width; ++x) {
        int32_t rootAbove = -1;
        for (int y = 0; y < height; ++y) {
            const int32_t cell = x * height + y;
            int32_t root = cell;
            if (y > 0 && CountEdge(groups[cell], groups[cell - 1])) {
                parent_[rootAbove] += parent_[cell];
                root = parent_[cell] = rootAbove;
            }
            if (x > 0 && CountEdge(groups[cell], groups[cell - height])) root = Join(root, cell - height);
            rootAbove = root;
        }
    }
    // Across the wrap: the top row with the bottom one, the left column with the right one.
    for (int x = 0; x < width; ++x) {
        const int32_t top = x * height, bottom = top + height - 1;
        if (CountEdge(groups[top], groups[bottom])) Join(top, bottom);
    }
    for (int32_t left = 0; left < height; ++left) {
        const int32_t right = (width - 1) * height + left;
        if (CountEdge(groups[left], groups[right])) Join(left, right);
    }
}

void SpatialMeasurer::CountClusters(std::span<const int32_t> groups) {
    for (int32_t cell = 0; cell < int32_t(groups.size()); ++cell) {
        const int32_t group = groups[cell];
        if (group == 0 || parent_[cell] >= 0) continue;
        ++measures_.Clusters[group - 1];
        measures_.Largest[group - 1] = std::max(measures_.Largest[group - 1], -parent_[cell]);
    }
}

int32_t SpatialMeasurer::Root(int32_t cell) {
    while (parent_[cell] >= 0) {
        const int32_t up = parent_[cell];
        if (parent_[up] < 0) return up;
        cell = parent_[cell] = parent_[up];
    }
    return cell;
}

int32_t SpatialMeasurer::Join(int32_t a, int32_t b) {
    a = Root(a);
    b = Root(b);
    if (a == b) return a;
    // The larger cluster takes in the smaller; a root holds minus its size.
    if (parent_[a] > parent_[b]) std::swap(a, b);
    parent_[a] += parent_[b];
    parent_[b] = a;
    return a;
}

SpatialMeasures MeasureSpace(int width, int height, int groupCount, std::span<const int32_t> groups) {
    return SpatialMeasurer().Measure(width, height, groupCount, groups);
}

}  // namespace groupsim
