// An initial world handed over as an array of rows, as the Python module gives one.

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "runs/records/world_csv.h"

namespace groupsim::runs {
namespace {

TEST(InitialWorldOfRows, TakesRowAfterRowAndRefusesWhatIsNoWorld) {
    std::vector<int32_t> rows(size_t(36) * 40, 1);
    // Rows are stored one after another, so this is index 3 * 36 + 6 = 114. The check of (4, 7)
    // below fails if x and y are swapped.
    rows[size_t(4 - 1) * 36 + (7 - 1)] = 3;  // x = 7, y = 4
    rows[0] = 0;
    const InitialWorld world = InitialWorldOfRows(36, 40, rows);
    EXPECT_EQ(world.Groups.At(7, 4), 3);
    EXPECT_EQ(world.Groups.At(4, 7), 1);
    EXPECT_EQ(world.Groups.At(1, 1), 0);
    // Only cells with a group count, so the single 0 leaves 1439 of 1440.
    EXPECT_EQ(world.Population(), 36 * 40 - 1);
    EXPECT_TRUE(world.Path.empty());

    // The first two worlds have as many groups as their sides ask for, so the sides alone are at
    // fault, one cell beyond either limit.
    const struct {
        int Width, Height;
        std::vector<int32_t> Rows;
        const char* Message;
    } refused[] = {
        {34, 40, std::vector<int32_t>(size_t(34) * 40, 1),
         "the world is 34 x 40, and each side must be 35..2000"},
        {36, 2001, std::vector<int32_t>(size_t(36) * 2001, 1), "the world is 36 x 2001"},
        {36, 40, std::vector<int32_t>(size_t(36) * 40 - 1, 1), "is given 1439 groups"},
        {36, 40,
         [] {
             std::vector<int32_t> negative(size_t(36) * 40, 1);
             // Index 37 is the second cell of the second row, reported with 1-based coordinates.
             negative[36 + 1] = -2;
             return negative;
         }(),
         "the cell x = 2, y = 2 holds -2, not a group or 0"},
    };
    for (const auto& c : refused) {
        try {
            InitialWorldOfRows(c.Width, c.Height, c.Rows);
            ADD_FAILURE() << "accepted: " << c.Message;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace groupsim::runs
