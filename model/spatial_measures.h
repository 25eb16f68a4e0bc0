#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace groupsim {

// How alike neighbourhoods are, how groups clump and how much border lies
// between them, on a torus of width x height cells.
//
// A cell's neighbours are the 8 positions around it, wrapped; on a torus
// narrower or lower than 3 cells some positions coincide or are the cell
// itself, and each position still counts once. An agent's like share is the
// number of neighbour positions holding its group over the number holding any
// agent, undefined when none does. The means below are exact: like shares are
// summed as whole multiples of 1/840 (840 being divisible by every count from
// 1 to 8), and the exact mean is rounded once to a double, so the result does
// not depend on the order in which agents are visited.
//
// Clusters are the connected sets of one group's cells through the 4 edge
// neighbours, wrapped. The interface counts the grid's edges, each cell with
// the one to its left and the one above it: for sides of 3 or more these are
// exactly the unordered edge-adjacent pairs of distinct cells, each once.
struct SpatialMeasures {
    std::optional<double> LikeShare;  // mean over the agents with a defined like share
    std::optional<double> Interface;  // share of edges between two agents whose groups differ
    std::vector<std::optional<double>> GroupLikeShare;  // [g - 1]: the mean over group g's agents
    std::vector<int> Clusters;                          // [g - 1]
    std::vector<int> Largest;                           // [g - 1]: cells of the largest cluster, 0 if none

    friend bool operator==(const SpatialMeasures&, const SpatialMeasures&) = default;
};

// Measures worlds one after another in storage kept between calls, so that
// measuring a world of a size seen before allocates nothing.
class SpatialMeasurer {
public:
    // groups[(x - 1) * height + (y - 1)] is the group at (x, y), 0 for an empty
    // cell. Throws std::invalid_argument when a side is below 1, the span holds
    // another number of cells, or a group lies outside 0..groupCount.
    const SpatialMeasures& Measure(int width, int height, int groupCount, std::span<const int32_t> groups);

private:
    void SumLikeShares(int width, int height, std::span<const int32_t> groups);
    void VisitEdges(int width, int height, std::span<const int32_t> groups);
    // Counts the edge between cells of groups a and b when both hold an
    // agent; true when they hold the same group.
    bool CountEdge(int32_t a, int32_t b) {
        if (a == 0 || b == 0) return false;
        ++edges_;
        differingEdges_ += a != b;
        return a == b;
    }
    void CountClusters(std::span<const int32_t> groups);
    int32_t Root(int32_t cell);
    // Joins the clusters of a and b; returns the root of the whole.
    int32_t Join(int32_t a, int32_t b);

    // Per group, index 0 unused: like shares in units of 1/840, and agents with one.
    std::vector<int64_t> likeUnits_;
    std::vector<int64_t> likeAgents_;
    int64_t edges_ = 0;
    int64_t differingEdges_ = 0;
    // Union-find over the cells: a cluster's cells lead to its root, which
    // holds minus the cluster's size.
    std::vector<int32_t> parent_;
    SpatialMeasures measures_;
};

// Measures a single world; see SpatialMeasurer::Measure.
SpatialMeasures MeasureSpace(int width, int height, int groupCount, std::span<const int32_t> groups);

}  // namespace groupsim
