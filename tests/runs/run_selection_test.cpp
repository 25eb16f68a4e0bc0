/*
 * Checks how a selection of run numbers is parsed, written back in one normal form and walked up
 * to a bound.
 */
#include "runs/sweeps/run_selection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runs/options/usage_error.h"

namespace groupsim::runs {
namespace {

// The bound itself is left out: 8-12 below 10 yields 8 and 9.
std::vector<uint64_t> NumbersBelow(const RunSelection& selection, uint64_t end) {
    std::vector<uint64_t> numbers;
    for (uint64_t k : selection.Below(end)) numbers.push_back(k);
    return numbers;
}

TEST(RunSelection, ListsAndShardsYieldTheirNumbersInOrder) {
    const struct {
        RunSelection Selection;
        std::string Arguments;
        std::vector<uint64_t> Below10;
    } cases[] = {
        {RunSelection(), "", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {RunSelection::Shard(1, 3), "--shard 1/3", {1, 4, 7}},
        {RunSelection::Shard(0, 1), "", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {RunSelection::Listed("7"), "--runs 7", {7}},
        // Sorted, and ranges that meet joined: one way to write each selection.
        {RunSelection::Listed("8-12,0,3-4,5"), "--runs 0,3-5,8-12", {0, 3, 4, 5, 8, 9}},
        {RunSelection::Listed("2,1,0"), "--runs 0-2", {0, 1, 2}},
        {RunSelection::Listed("40-45,17"), "--runs 17,40-45", {}},
    };
    // Shard(1, 3) takes the numbers that leave 1 when divided by 3. Shard(0, 1) takes them all, so
    // it writes no argument, like the default selection.
    for (const auto& c : cases) {
        EXPECT_EQ(c.Selection.Arguments(), c.Arguments);
        EXPECT_EQ(NumbersBelow(c.Selection, 10), c.Below10) << c.Arguments;
    }
    // From 41 on, 9 and 17 drop out and 40-45 is cut to 41-45.
    EXPECT_EQ(RunRangesText(RunSelection::Listed("17,40-45,9").ListedFrom(41)), "41-45");
    EXPECT_TRUE(RunSelection::Listed("1-3").ListedFrom(4).empty());
}

// Ranges may touch but not overlap: 3-4,5 is joined above, while 0-3,3-4 names 3 twice and is
// refused.
TEST(RunSelection, BadListsAreUsageErrors) {
    for (const char* list : {"", ",", "1,", "a", "-1", "3-1", "1-", "1,1", "2-5,4", "0-3,3-4", "1 2"})
        EXPECT_THROW(RunSelection::Listed(list), UsageError) << list;
}

}  // namespace
}  // namespace groupsim::runs
