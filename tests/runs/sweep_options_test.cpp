// A sweep's lists of values, and the number of runs they plan.

#include "runs/sweeps/sweep_options.h"

#include <gtest/gtest.h>

#include <string>

#include "runs/options/usage_error.h"
#include "runs/sweeps/sweep.h"

namespace groupsim::runs {
namespace {

// Gives the message of the usage error that parsing `list` raises, or "accepted" when it parses,
// so a failed comparison shows which of the two happened. The option's name must be a known one,
// as the lookup is dereferenced unchecked.
std::string ErrorOf(const char* option, const std::string& list) {
    try {
        ParseValueList(*FindModelOption(option), list);
    } catch (const UsageError& error) {
        return error.what();
    }
    return "accepted";
}

// `count` ranges of a thousandth, together the thresholds 0 to 100 * count.
std::string ThresholdRanges(int count) {
    std::string list;
    // Range i stops a thousandth short of where range i + 1 starts, so no value comes twice: i = 1
    // gives "100:199.999:0.001", which is 100000 values, and ten ranges give the full million.
    for (int i = 0; i < count; ++i)
        list += (list.empty() ? "" : ",") + std::to_string(100 * i) + ":" + std::to_string(100 * i + 99) +
                ".999:0.001";
    return list;
}

TEST(ParseValueList, NamesTheFirstValueListedTwiceAsItWasGiven) {
    const struct {
        const char* Option;
        std::string List;
        std::string Twice;
    } cases[] = {
        {"--impact", "d,R U,d,R U", "d"},
        {"--threshold", "0.25,0.5,0.250,0.5", "0.250"},
        {"--threshold", "0:1:0.5,0.5:2:0.5", "0.5"},
        {"--threshold", "0:999.99:0.01,500.5,3", "500.5"},
        {"--max-rounds", "1:100000:1,100000", "100000"},
        {"--vacancy", "0.1,0.2,.1", ".1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.Option, c.List), std::string(c.Option) + ": \"" + c.Twice + "\" is listed twice")
            << c.List;
}

TEST(ParseValueList, HoldsAMillionValuesAtMost) {
    const std::string tooMany = "--threshold: more than the 1000000 values a list may hold";
    ASSERT_EQ(MaxListedValues, 1000000u);
    EXPECT_EQ(ParseValueList(*FindModelOption("--threshold"), ThresholdRanges(10)).size(), 1000000u);
    // 1000 lies just past the last threshold, 999.999, so it is refused for the count and not as a
    // repeat.
    EXPECT_EQ(ErrorOf("--threshold", ThresholdRanges(10) + ",1000"), tooMany);
    // Refused as the ranges are read, before they fill the memory.
    EXPECT_EQ(
        ErrorOf("--threshold", ThresholdRanges(10) + "," + ThresholdRanges(10) + "," + ThresholdRanges(10)),
        tooMany);
}

TEST(SweepPlan, PlansAtMostAMillionRowsReplicatedAMillionTimes) {
    // Gives the plan's size, or the refusal's message, for 100000 thresholds times the listed
    // round limits times the replications. Ten limits make 1000000 rows, and a million
    // replications of each reach 1000000000000 exactly; an eleventh limit goes over.
    const auto plan = [](const std::string& maxRounds, int replications) {
        SweepOptions options = DefaultSweepOptions();
        // The first list is spelled out as a std::string because both pairs of the braces must
        // have the same type.
        for (const auto& [name, list] :
             {std::pair{"--threshold", std::string("0:999.99:0.01")}, std::pair{"--max-rounds", maxRounds}})
            GiveSweptValues(options, *FindModelOption(name), ParseValueList(*FindModelOption(name), list));
        options.Replications = replications;
        try {
            return std::to_string(SweepPlan(options, 1).Size());
        } catch (const UsageError& error) {
            return std::string(error.what());
        }
    };
    const std::string tooMany =
        "the sweep plans more than the 1000000000000 runs that one sweep may plan, even split with --shard";
    EXPECT_EQ(plan("1:10:1", 1000000), "1000000000000");
    EXPECT_EQ(plan("1:11:1", 1000000), tooMany);
    EXPECT_EQ(plan("1:100000:1", 1000000), tooMany);

    // 2^16 values of each of three lists, each 2^16 times: 2^64 runs, which a
    // 64-bit count of runs would take for none.
    SweepOptions options = DefaultSweepOptions();
    for (const auto& [name, list] :
         {std::pair{"--threshold", "0:655.35:0.01"}, std::pair{"--vacancy", "0:0.65535:0.00001"},
          std::pair{"--max-rounds", "1:65536:1"}})
        GiveSweptValues(options, *FindModelOption(name), ParseValueList(*FindModelOption(name), list));
    // Each list holds 65536 values, well under its own limit, so only the check of the whole plan
    // can refuse this.
    options.Replications = 65536;
    EXPECT_THROW(SweepPlan(options, 1), UsageError);
}

}  // namespace
}  // namespace groupsim::runs
