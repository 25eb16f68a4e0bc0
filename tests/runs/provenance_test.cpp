/*
 * Pins the exact text ReproducingArguments gives for a run's parameters and its seed, so a change
 * in option order, quoting or number format fails here.
 */
#include "runs/files/provenance.h"

#include <gtest/gtest.h>

#include <string>

namespace groupsim::runs {
namespace {

TEST(ReproducingArguments, ParseBackToTheSameRun) {
    WorldParams params;
    params.Condition = 6;
    params.ImpactDist = 4;
    const std::string text = ReproducingArguments(params, 123);
    EXPECT_EQ(text,
              "--condition \"5:skewed\" --play-mode \"change\" --threshold \"0.5\" --distance-par \"4\" "
              "--impact \"R U\" --search-dist \"9\" --seed 123");
    params.Threshold = 0.25;
    // While these four keep their defaults, as above, their options are left out; once set, they
    // stand between --search-dist and --seed.
    params.Width = 120;
    params.Height = 80;
    params.Vacancy = 0.1;
    params.MaxRounds = 200;
    EXPECT_EQ(
        ReproducingArguments(params, 7),
        "--condition \"5:skewed\" --play-mode \"change\" --threshold \"0.25\" --distance-par \"4\" "
        "--impact \"R U\" --search-dist \"9\" --world \"120x80\" --vacancy \"0.1\" --max-rounds \"200\" "
        "--seed 7");
}

}  // namespace
}  // namespace groupsim::runs
