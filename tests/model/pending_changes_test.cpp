#include "model/pending_changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/world.h"

namespace groupsim {
namespace {

using Change = std::tuple<int, int, int, int>;  // ring or x, y, before, after

// On tori square and not, two blocks a side and many, with both reaches the
// field uses: more changes than the blocks hold (the rest overflow), many,
// and so few that they drain block by block in the order their blocks were
// first used. Cells changed once, again, and back to where they were. Every
// query, at the corners and the edges as well as inside, must find exactly
// the changed cells within its reach, by their torus ring; the drain must
// hand each changed cell over once with its first and last group, and leave
// none.
TEST(PendingChanges, QueriesAndDrainSeeEveryChangedCellOnce) {
    struct Shape {
        int Width, Height, Reach, Changes;
    };
    for (const Shape shape : {Shape{35, 35, 17, 400}, Shape{37, 61, 17, 400}, Shape{100, 40, 15, 400},
                              Shape{300, 290, 17, 600}, Shape{300, 290, 17, 60}, Shape{300, 290, 17, 20}}) {
        SCOPED_TRACE(std::to_string(shape.Width) + " x " + std::to_string(shape.Height) + ", " +
                     std::to_string(shape.Changes) + " changes");
        PendingChanges pending;
        pending.Reset(shape.Width, shape.Height, shape.Reach);
        std::mt19937 random(uint32_t(shape.Width * shape.Height + shape.Changes));
        const auto coordinate = [&](int side) { return int(random() % uint32_t(side)) + 1; };
        std::map<std::pair<int, int>, std::pair<int, int>> expected;  // cell: first before, last after
        std::map<std::pair<int, int>, int> groups;
        for (int n = 0; n < shape.Changes; ++n) {
            // Half the changes fall near the corner, where the queries wrap.
            const int x = n % 2 ? coordinate(shape.Width) : Wrap(coordinate(9) - 4, shape.Width);
            const int y = n % 2 ? coordinate(shape.Height) : Wrap(coordinate(9) - 4, shape.Height);
            int& group = groups[{x, y}];
            const int after = int(random() % 11);
            pending.Add(x, y, group, after);
            expected.try_emplace({x, y}, group, after).first->second.second = after;
            group = after;
        }
        EXPECT_EQ(pending.Size(),
                  size_t(std::count_if(expected.begin(), expected.end(), [](const auto& cell) {
                      return cell.second.first != cell.second.second;
                  })));

        std::vector<std::pair<int, int>> queries = {{1, 1}, {shape.Width, shape.Height}, {1, shape.Height}};
        for (int n = 0; n < 40; ++n) queries.emplace_back(coordinate(shape.Width), coordinate(shape.Height));
        for (auto [x, y] : queries) {
            std::vector<Change> near, wanted;
            pending.ForEachNear(
                x, y, [&](int ring, int before, int after) { near.emplace_back(ring, 0, before, after); });
            for (const auto& [cell, change] : expected) {
                const int ring = std::abs(TorusOffset(cell.first - x, shape.Width)) +
                                 std::abs(TorusOffset(cell.second - y, shape.Height));
                if (ring >= 1 && ring <= shape.Reach && change.first != change.second)
                    wanted.emplace_back(ring, 0, change.first, change.second);
            }
            std::sort(near.begin(), near.end());
            std::sort(wanted.begin(), wanted.end());
            EXPECT_EQ(near, wanted) << "around " << x << ", " << y;
        }

        std::vector<Change> drained, wanted;
        pending.Drain(
            [&](int x, int y, int before, int after) { drained.emplace_back(x, y, before, after); });
        for (const auto& [cell, change] : expected)
            if (change.first != change.second)
                wanted.emplace_back(cell.first, cell.second, change.first, change.second);
        std::sort(drained.begin(), drained.end());
        EXPECT_EQ(drained, wanted);
        EXPECT_TRUE(pending.Empty());
        int found = 0;
        for (auto [x, y] : queries) pending.ForEachNear(x, y, [&](int, int, int) { ++found; });
        EXPECT_EQ(found, 0);
    }
}

// A torus narrower than a diamond would meet some cells at two offsets,
// which the blocks around a cell cannot tell apart.
TEST(PendingChanges, RefusesAReachItCannotServe) {
    PendingChanges pending;
    EXPECT_NO_THROW(pending.Reset(35, 35, 17));
    EXPECT_THROW(pending.Reset(35, 36, 18), std::invalid_argument);
    EXPECT_THROW(pending.Reset(34, 100, 17), std::invalid_argument);
    EXPECT_THROW(pending.Reset(100, 100, 0), std::invalid_argument);
    EXPECT_THROW(pending.Reset(100, 100, PendingChanges::MaxReach + 1), std::invalid_argument);
}

}  // namespace
}  // namespace groupsim
