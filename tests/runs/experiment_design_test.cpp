/*
 * Tests the sampling designs behind --design in three stages: a spec such as morris:10:6 is read
 * into settings, the settings give points with coordinates in 0..1, and a coordinate is mapped
 * onto the values of a model option. Points are checked mainly by the structure their method
 * promises, with fixed numbers only for the start of the Sobol sequence. The Saltelli test takes
 * Sobol points as its reference, so both designs must keep drawing on the same sequence.
 */
#include "runs/sweeps/experiment_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "runs/options/usage_error.h"

namespace groupsim::runs {
namespace {

TEST(ExperimentDesign, ParsesSpecsAndRefusesOthers) {
    const struct {
        const char* Text;
        DesignMethod Method;
        uint64_t Size;
        int Levels;
    } accepted[] = {
        {"lhs:200", DesignMethod::Lhs, 200, 4},         {"sobol:1", DesignMethod::Sobol, 1, 4},
        {"saltelli:64", DesignMethod::Saltelli, 64, 4}, {"morris:10", DesignMethod::Morris, 10, 4},
        {"morris:10:6", DesignMethod::Morris, 10, 6},
    };
    for (const auto& c : accepted) {
        const DesignSettings designSettings = ParseDesignSettings(c.Text);
        EXPECT_EQ(designSettings.Method, c.Method) << c.Text;
        EXPECT_EQ(designSettings.Size, c.Size) << c.Text;
        EXPECT_EQ(designSettings.Levels, c.Levels) << c.Text;
        // The settings must turn back into the very text they came from, so the default of 4
        // levels stays unwritten: morris:10 does not become morris:10:4.
        EXPECT_EQ(DesignSettingsText(designSettings), c.Text);
    }
    // A third field is refused for Sobol, and for Morris when it is odd, zero or empty. Capitals
    // and a trailing space are refused too.
    for (const char* text : {"lhs", "lhs:", "lhs:0", "lhs:-3", "lhs:1000001", "grid:4", "sobol:4:2",
                             "morris:10:3", "morris:10:0", "morris:10:", "LHS:4", "lhs:4 "}) {
        try {
            ParseDesignSettings(text);
            ADD_FAILURE() << text << " was accepted";
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()).rfind("--design: \"", 0), 0u) << error.what();
        }
    }
}

TEST(ExperimentDesign, LatinHypercubeHasOnePointInEveryStratumOfEveryRange) {
    const DesignSettings designSettings{DesignMethod::Lhs, 37, 4, 11};
    const auto points = UnitDesignPoints(designSettings, 3);
    ASSERT_EQ(points.size(), 37u);
    for (size_t i = 0; i < 3; ++i) {
        std::set<int> strata;
        for (const auto& point : points) {
            ASSERT_GE(point[i], 0.0);
            ASSERT_LE(point[i], 1.0);
            // The stratum of u is floor(37u), so 0.5 falls in 18. A coordinate of exactly 1.0
            // would give 37, hence the cap at 36. With 37 points, 37 distinct strata leave exactly
            // one point in each.
            strata.insert(std::min(36, int(std::floor(point[i] * 37))));
        }
        EXPECT_EQ(strata.size(), 37u) << "range " << i;
    }
    EXPECT_EQ(UnitDesignPoints(designSettings, 3), points);
    DesignSettings other = designSettings;
    other.Seed = 12;
    EXPECT_NE(UnitDesignPoints(other, 3), points);
}

TEST(ExperimentDesign, SobolStartsAfterTheZeroPoint) {
    // The first points of the sequence in one and two dimensions, by hand from
    // the direction numbers: v = 1/2, 1/4, ... and for the second 1/2, 3/4.
    const auto one = UnitDesignPoints({DesignMethod::Sobol, 4, 4, 0}, 1);
    // Each point flips one direction number in the last: 1/2, then with 1/4 gives 3/4, with 1/2
    // again 1/4, with 1/8 gives 3/8. These binary fractions are exact, so plain equality holds.
    EXPECT_EQ(one, (std::vector<std::vector<double>>{{0.5}, {0.75}, {0.25}, {0.375}}));
    const auto two = UnitDesignPoints({DesignMethod::Sobol, 3, 4, 0}, 2);
    EXPECT_EQ(two, (std::vector<std::vector<double>>{{0.5, 0.5}, {0.75, 0.25}, {0.25, 0.75}}));
}

TEST(ExperimentDesign, SaltelliHoldsAThenEachABThenB) {
    const int d = 3;
    const uint64_t n = 16;
    const auto points = UnitDesignPoints({DesignMethod::Saltelli, n, 4, 0}, d);
    const auto base = UnitDesignPoints({DesignMethod::Sobol, n, 4, 0}, 2 * d);
    ASSERT_EQ(points.size(), n * (d + 2));
    // A base point has 2d coordinates, the first d for A and the rest for B, and yields d + 2 rows
    // in a block. With d = 3, base point 1 fills rows 5 to 9: A, three mixed rows, B.
    for (size_t j = 0; j < n; ++j) {
        const std::vector<double> a(base[j].begin(), base[j].begin() + d),
            b(base[j].begin() + d, base[j].end());
        EXPECT_EQ(points[j * (d + 2)], a);
        for (size_t i = 0; i < size_t(d); ++i) {
            std::vector<double> ab = a;
            ab[i] = b[i];
            EXPECT_EQ(points[j * (d + 2) + 1 + i], ab) << "base point " << j << ", input " << i;
        }
        EXPECT_EQ(points[j * (d + 2) + d + 1], b);
    }
}

TEST(ExperimentDesign, MorrisTrajectoriesMoveEachInputOnceByDelta) {
    for (const int levels : {2, 4, 6}) {
        const int d = 3;
        // This is levels / 2 steps of the grid: 4 levels lie 1/3 apart and delta is 2/3, while 2
        // levels give a delta of 1.
        const double delta = levels / (2.0 * (levels - 1));
        const auto points = UnitDesignPoints({DesignMethod::Morris, 20, levels, 5}, d);
        ASSERT_EQ(points.size(), 20u * (d + 1));
        std::set<std::vector<double>> starts;
        for (size_t t = 0; t < 20; ++t) {
            std::set<size_t> moved;
            starts.insert(points[t * (d + 1)]);
            for (size_t k = 0; k <= size_t(d); ++k)
                for (double u : points[t * (d + 1) + k]) {
                    const double level = u * (levels - 1);
                    EXPECT_NEAR(level, std::round(level), 1e-12);
                    EXPECT_TRUE(u >= 0 && u <= 1);
                }
            for (size_t k = 1; k <= size_t(d); ++k) {
                const auto& before = points[t * (d + 1) + k - 1];
                const auto& after = points[t * (d + 1) + k];
                int changed = 0;
                for (size_t i = 0; i < size_t(d); ++i)
                    if (before[i] != after[i]) {
                        ++changed;
                        moved.insert(i);
                        EXPECT_NEAR(std::abs(after[i] - before[i]), delta, 1e-12);
                    }
                EXPECT_EQ(changed, 1) << "trajectory " << t << ", step " << k;
            }
            // There are d steps of one changed input, so d distinct inputs mean that none moved
            // twice.
            EXPECT_EQ(moved.size(), size_t(d));
        }
        if (levels > 2) {
            EXPECT_GT(starts.size(), 1u);
        }
    }
}

TEST(ExperimentDesign, RangesMapUnitValuesOntoTheirOptions) {
    const ModelOption& threshold = *FindModelOption("--threshold");
    const ModelOption& vacancy = *FindModelOption("--vacancy");
    const ModelOption& rounds = *FindModelOption("--max-rounds");
    // A whole-number range gives its values equal shares of 0..1. In 1..10 each has a tenth, so
    // 0.09 still gives 1 and 0.1 gives 2, while 1.0 must stay at 10 instead of reaching 11. In
    // 100..500 there are 401 values, and floor(0.5 * 401) = 200 leads to 300.
    const struct {
        const ModelOption* Option;
        const char* Range;
        double U;
        const char* Text;
    } cases[] = {
        {&threshold, "0..2", 0.0, "0"},      {&threshold, "0..2", 0.5, "1"},
        {&threshold, "0.5..1.5", 0.5, "1"},  {&threshold, "0..2", 0.15, "0.3"},
        {&vacancy, "0.05..0.5", 1.0, "0.5"}, {&vacancy, "0..0.5", 0.25, "0.125"},
        {&rounds, "1..10", 0.0, "1"},        {&rounds, "1..10", 0.09, "1"},
        {&rounds, "1..10", 0.1, "2"},        {&rounds, "1..10", 0.999, "10"},
        {&rounds, "1..10", 1.0, "10"},       {&rounds, "100..500", 0.5, "300"},
    };
    for (const auto& c : cases) {
        const ContinuousRange range = ParseContinuousRange(*c.Option, c.Range);
        EXPECT_EQ(RangeValue(*c.Option, range, c.U).Text, c.Text)
            << c.Option->Name << ' ' << c.Range << " at " << c.U;
    }
    WorldParams params;
    RangeValue(threshold, ParseContinuousRange(threshold, "0..2"), 0.15).Apply(params);
    EXPECT_EQ(ThresholdOf(params), 0.3);

    // Both ends must lie within the option's own limits, and the first must be below the second.
    // Vacancy excludes 1 itself, so 0..1 fails there though it suits a threshold.
    const struct {
        const ModelOption* Option;
        const char* Range;
    } refused[] = {
        {&threshold, "2..1"}, {&threshold, "1..1"},  {&threshold, "0..1001"}, {&threshold, "..2"},
        {&threshold, "0..x"}, {&vacancy, "0..1"},    {&rounds, "0..10"},      {&rounds, "1.5..10"},
        {&rounds, "1..2..3"}, {&threshold, "-1..2"},
    };
    for (const auto& c : refused)
        EXPECT_THROW(ParseContinuousRange(*c.Option, c.Range), UsageError)
            << c.Option->Name << ' ' << c.Range;
}

}  // namespace
}  // namespace groupsim::runs
