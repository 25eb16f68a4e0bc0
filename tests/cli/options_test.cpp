#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace groupsim::cli {
namespace {

TEST(ParseOptions, DefaultsAreThePanels) {
    const Options options = ParseOptions({});
    const WorldParams defaults;
    EXPECT_EQ(options.Params.Condition, defaults.Condition);
    EXPECT_EQ(options.Params.PlayMode, defaults.PlayMode);
    EXPECT_EQ(options.Params.SearchDist, defaults.SearchDist);
    EXPECT_FALSE(options.Seed);
    EXPECT_TRUE(options.CountsFile.empty());
}

TEST(ParseOptions, CaptionsSelectItems) {
    const Options options =
        ParseOptions({"--condition", "4:polarized", "--play-mode=move change", "--threshold", "2.0",
                      "--distance-par", "nb", "--impact", "d^1/2", "--search-dist", "Global", "--seed",
                      "4294967295", "--counts", "out.csv"});
    EXPECT_EQ(options.Params.Condition, 4);
    EXPECT_EQ(options.Params.PlayMode, 0);
    EXPECT_EQ(options.Params.ThresholdItem, 5);
    EXPECT_EQ(options.Params.DistancePar, 0);
    EXPECT_EQ(options.Params.ImpactDist, 2);
    EXPECT_EQ(options.Params.SearchDist, 3);
    EXPECT_EQ(options.Seed, 4294967295u);
    EXPECT_EQ(options.CountsFile, "out.csv");
}

TEST(ParseOptions, BadCommandLinesNameTheOptionAndWhatItTakes) {
    const struct {
        std::vector<std::string> Args;
        std::string Message;
    } cases[] = {
        {{"--condition", "4:Polarized"}, "--condition: \"4:Polarized\" is not one of \"3:dist=1.5\""},
        {{"--impact", "d^3"},
         "--impact: \"d^3\" is not one of \"d^2\", \"d\", \"d^1/2\", \"d^1/4\", \"R U\""},
        {{"--threshold", "0.50"}, "--threshold: \"0.50\" is not one of"},
        {{"--seed", "-1"}, "--seed: \"-1\" is not a whole number in 0..4294967295"},
        {{"--seed", "4294967296"}, "--seed: \"4294967296\" is not a whole number"},
        {{"--seed", "12x"}, "--seed: \"12x\""},
        {{"--seed="}, "--seed: \"\""},
        {{"--play-mode"}, "--play-mode needs a value"},
        // A missing value never takes the next option.
        {{"--counts", "--seed", "1"},
         "--counts needs a value (one that starts with -- goes as --counts=VALUE)"},
        {{"--seed", "\n\x1b[2J"}, "--seed: \"\\n\\x1b[2J\" is not"},
        {{"--counts", ""}, "--counts needs a file name"},
        {{"--frobnicate"}, "unknown option \"--frobnicate\""},
        {{"change"}, "unknown option \"change\""},
        {{std::string(1000, 'x')}, "unknown option \"" + std::string(80, 'x') + "\"… (see --help)"},
        {{"--help=yes"}, "--help takes no value"},
    };
    for (const auto& c : cases) {
        try {
            ParseOptions(c.Args);
            ADD_FAILURE() << "accepted: " << c.Args[0];
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
    }
}

TEST(ReproducingArguments, ParseBackToTheSameRun) {
    WorldParams params;
    params.Condition = 6;
    params.ImpactDist = 4;
    const std::string text = ReproducingArguments(params, 123);
    EXPECT_EQ(text,
              "--condition \"5:skewed\" --play-mode \"change\" --threshold \"0.5\" --distance-par \"4\" "
              "--impact \"R U\" --search-dist \"9\" --seed 123");
}

}  // namespace
}  // namespace groupsim::cli
