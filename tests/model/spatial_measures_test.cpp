#include "model/spatial_measures.h"

#include <gtest/gtest.h>

#include <deque>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace groupsim {
namespace {

// A world drawn as rows Y = 1..H of characters X = 1..W: a digit is a group,
// '.' an empty cell.
struct DrawnWorld {
    int Width, Height;
    std::vector<int32_t> Groups;  // column after column
};

DrawnWorld Draw(const std::vector<std::string>& rows) {
    DrawnWorld world{int(rows[0].size()), int(rows.size()), {}};
    for (int x = 0; x < world.Width; ++x)
        for (const std::string& row : rows) world.Groups.push_back(row[x] == '.' ? 0 : row[x] - '0');
    return world;
}

struct KnownCase {
    const char* Name;
    std::vector<std::string> Rows;
    int GroupCount;
    SpatialMeasures Expected;
};

const KnownCase KnownCases[] = {
    // Every Moore neighbourhood holds the 4 diagonal cells of the own group
    // and the 4 edge cells of the other; every cluster is a single cell.
    {"checkerboard", {"1212", "2121", "1212", "2121"}, 2, {0.5, 1.0, {0.5, 0.5}, {8, 8}, {1, 1}}},
    // Four groups in 2 x 2 tiles: no neighbour position is of the own group.
    {"four colours",
     {"1212", "3434", "1212", "3434"},
     4,
     {0.0, 1.0, {0.0, 0.0, 0.0, 0.0}, {4, 4, 4, 4}, {1, 1, 1, 1}}},
    // Group 1 lies at the left and right edges, joined only across the wrap.
    {"blocks joined across the side",
     {"1221", "1221", "1221"},
     2,
     {0.625, 0.25, {0.625, 0.625}, {1, 1}, {6, 6}}},
    {"blocks joined across the top",
     {"11..", "....", "11.."},
     1,
     // Each agent sees the other 3 (one of them twice, above and below on a
     // torus 3 high) among its 8 positions.
     {1.0, 0.0, {1.0}, {1}, {4}}},
    // Opposite corners touch diagonally across both wraps: neighbours, but
    // not edge-adjacent, so two clusters and no pair for the interface.
    {"corners meeting diagonally", {"1...", "....", "...1"}, 1, {1.0, std::nullopt, {1.0}, {2}, {1}}},
    // The agent at (2, 2) has no occupied neighbour and is left out of the
    // means; group 3 has no member.
    {"empty cells",
     {".....", ".1...", ".....", "...22", "...1."},
     3,
     {1.0 / 3, 0.5, {0.0, 0.5, std::nullopt}, {2, 1, 0}, {1, 2, 0}}},
    {"a lone agent",
     {"...", ".2.", "..."},
     2,
     {std::nullopt, std::nullopt, {std::nullopt, std::nullopt}, {0, 1}, {0, 1}}},
    {"no agent", {"...", "..."}, 1, {std::nullopt, std::nullopt, {std::nullopt}, {0}, {0}}},
    // On a 1 x 1 torus all 8 neighbour positions and both edges are the cell itself.
    {"one cell", {"1"}, 1, {1.0, 0.0, {1.0}, {1}, {1}}},
};

TEST(SpatialMeasures, HandBuiltWorlds) {
    for (const KnownCase& c : KnownCases) {
        SCOPED_TRACE(c.Name);
        const DrawnWorld world = Draw(c.Rows);
        const SpatialMeasures measures = MeasureSpace(world.Width, world.Height, c.GroupCount, world.Groups);
        EXPECT_EQ(measures.LikeShare, c.Expected.LikeShare);
        EXPECT_EQ(measures.Interface, c.Expected.Interface);
        EXPECT_EQ(measures.GroupLikeShare, c.Expected.GroupLikeShare);
        EXPECT_EQ(measures.Clusters, c.Expected.Clusters);
        EXPECT_EQ(measures.Largest, c.Expected.Largest);
    }
}

TEST(SpatialMeasures, RejectsWorldsThatDoNotFit) {
    const std::vector<int32_t> six(6, 1);
    struct Bad {
        const char* Name;
        int Width, Height, GroupCount;
        std::vector<int32_t> Groups;
    };
    const Bad bad[] = {
        {"no width", 0, 6, 1, six},
        {"negative height", 6, -1, 1, six},
        {"fewer cells than the sides say", 3, 3, 1, six},
        {"a group past the count", 2, 3, 1, {1, 1, 2, 1, 1, 1}},
        {"a negative group", 2, 3, 1, {1, 1, 1, -1, 1, 1}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.Name);
        EXPECT_THROW(MeasureSpace(b.Width, b.Height, b.GroupCount, b.Groups), std::invalid_argument);
    }
}

// The measures by their definitions, computed the plain way: neighbour
// positions by remainders, clusters by flooding, means as reduced fractions.
class PlainMeasures {
public:
    PlainMeasures(int width, int height, int groupCount, const std::vector<int32_t>& groups)
        : width_(width), height_(height), groups_(groups) {
        std::vector<Fraction> sums(groupCount + 1);
        std::vector<int64_t> agents(groupCount + 1);
        int64_t edges = 0, differing = 0;
        result_.Clusters.assign(groupCount, 0);
        result_.Largest.assign(groupCount, 0);
        std::vector<bool> flooded(groups.size());
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y) {
                const int32_t group = At(x, y);
                if (group == 0) continue;
                int occupied = 0, alike = 0;
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy) {
                        if (dx == 0 && dy == 0) continue;
                        occupied += At(x + dx, y + dy) != 0;
                        alike += At(x + dx, y + dy) == group;
                    }
                if (occupied > 0) {
                    sums[group].Add(alike, occupied);
                    ++agents[group];
                }
                for (const int32_t neighbour : {At(x + 1, y), At(x, y + 1)}) {
                    edges += neighbour != 0;
                    differing += neighbour != 0 && neighbour != group;
                }
                if (!flooded[Index(x, y)]) {
                    ++result_.Clusters[group - 1];
                    result_.Largest[group - 1] = std::max(result_.Largest[group - 1], Flood(x, y, flooded));
                }
            }
        Fraction total;
        int64_t totalAgents = 0;
        for (int g = 1; g <= groupCount; ++g) {
            result_.GroupLikeShare.push_back(sums[g].Mean(agents[g]));
            total.Add(sums[g].Num, sums[g].Den);
            totalAgents += agents[g];
        }
        result_.LikeShare = total.Mean(totalAgents);
        if (edges > 0) result_.Interface = double(differing) / double(edges);
    }

    const SpatialMeasures& Result() const { return result_; }

private:
    struct Fraction {
        int64_t Num = 0, Den = 1;
        void Add(int64_t num, int64_t den) {
            Num = Num * den + num * Den;
            Den *= den;
            const int64_t common = std::gcd(Num, Den);
            Num /= common;
            Den /= common;
        }
        std::optional<double> Mean(int64_t count) const {
            if (count == 0) return std::nullopt;
            return double(Num) / double(Den * count);
        }
    };

    size_t Index(int x, int y) const {
        return size_t((x % width_ + width_) % width_) * height_ + (y % height_ + height_) % height_;
    }
    int32_t At(int x, int y) const { return groups_[Index(x, y)]; }

    int Flood(int x, int y, std::vector<bool>& flooded) const {
        const int32_t group = At(x, y);
        std::deque<std::pair<int, int>> open{{x, y}};
        flooded[Index(x, y)] = true;
        int size = 0;
        while (!open.empty()) {
            const auto [cx, cy] = open.front();
            open.pop_front();
            ++size;
            for (const auto& [nx, ny] : {std::pair{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}}) {
                if (At(nx, ny) != group || flooded[Index(nx, ny)]) continue;
                flooded[Index(nx, ny)] = true;
                open.push_back({(nx + width_) % width_, (ny + height_) % height_});
            }
        }
        return size;
    }

    int width_, height_;
    const std::vector<int32_t>& groups_;
    SpatialMeasures result_;
};

// Random worlds from tiny tori to ones whose dense groups form clusters
// winding around both ways, measured one after another by one measurer.
TEST(SpatialMeasures, AgreeWithThePlainDefinitionsOnRandomWorlds) {
    struct RandomCase {
        int Width, Height, GroupCount;
        double EmptyShare;
    };
    const RandomCase cases[] = {
        {1, 1, 1, 0.0},   {1, 5, 2, 0.2},    {2, 2, 2, 0.0},    {2, 5, 3, 0.3},     {3, 3, 2, 0.1},
        {60, 40, 1, 0.3}, {37, 35, 3, 0.1},  {35, 80, 10, 0.3}, {200, 120, 2, 0.0}, {150, 150, 1, 0.45},
        {50, 50, 5, 0.0}, {3, 300, 2, 0.05}, {300, 3, 2, 0.05}, {41, 43, 4, 0.9},
    };
    std::mt19937 random(12);
    SpatialMeasurer measurer;
    for (const RandomCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
        std::bernoulli_distribution empty(c.EmptyShare);
        std::uniform_int_distribution<int32_t> group(1, c.GroupCount);
        std::vector<int32_t> groups(size_t(c.Width) * c.Height);
        for (int32_t& g : groups) g = empty(random) ? 0 : group(random);
        const SpatialMeasures& measured = measurer.Measure(c.Width, c.Height, c.GroupCount, groups);
        const PlainMeasures definitions(c.Width, c.Height, c.GroupCount, groups);
        const SpatialMeasures& plain = definitions.Result();
        EXPECT_EQ(measured.LikeShare, plain.LikeShare);
        EXPECT_EQ(measured.Interface, plain.Interface);
        EXPECT_EQ(measured.GroupLikeShare, plain.GroupLikeShare);
        EXPECT_EQ(measured.Clusters, plain.Clusters);
        EXPECT_EQ(measured.Largest, plain.Largest);
    }
}

}  // namespace
}  // namespace groupsim
