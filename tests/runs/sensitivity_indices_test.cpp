// The estimators of which inputs matter, on functions whose indices are known.

#include "runs/analysis/sensitivity_indices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

#include "runs/sweeps/experiment_design.h"

namespace groupsim::runs {
namespace {

// Uniform in [0, 1), the same on every standard library.
double Unit(std::mt19937_64& engine) { return double(engine() >> 11) * 0x1.0p-53; }

// Maps u in [0, 1) to x in [-pi, pi) and evaluates sin(x0) + 7 sin^2(x1) + 0.1 x2^4 sin(x0). The
// third input acts only by scaling sin(x0), so on its own it explains none of the variance, yet it
// has a share through the interaction. That separates a first-order index from a total one.
double Ishigami(const std::vector<double>& u) {
    const double a = 7, b = 0.1;
    const auto x = [&u](int i) { return -std::numbers::pi + 2 * std::numbers::pi * u[size_t(i)]; };
    return std::sin(x(0)) + a * std::pow(std::sin(x(1)), 2) + b * std::pow(x(2), 4) * std::sin(x(0));
}

// f at the points of a Saltelli design of n base points over three inputs.
std::vector<double> IshigamiAtSaltelliPoints(uint64_t n) {
    std::vector<double> outputs;
    // With three inputs each base point takes 3 + 2 = 5 consecutive points, so n = 4096 gives
    // 20480 outputs. SaltelliIndices tells the points apart by position alone, so the outputs must
    // stay in design order.
    for (const std::vector<double>& u : UnitDesignPoints({DesignMethod::Saltelli, n, 4, 0}, 3))
        outputs.push_back(Ishigami(u));
    return outputs;
}

TEST(SaltelliIndices, FindTheIshigamiFunctionsIndicesWithinTheirIntervals) {
    // Exact shares of the variance, which is a^2/8 + b pi^4/5 + b^2 pi^8/18 + 1/2 = 13.845 for a =
    // 7, b = 0.1. The second input has a^2/8 = 6.125, and 6.125 / 13.845 = 0.4424. The first has
    // 4.346 alone, or 0.3139, and its interaction with the third adds 0.2437 to the totals of
    // both.
    const double first[] = {0.3139, 0.4424, 0.0};
    const double total[] = {0.5576, 0.4424, 0.2437};
    const SobolIndices indices = SaltelliIndices(IshigamiAtSaltelliPoints(4096), 3, {1000, 7});
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(indices.First[i].Value, first[i], 0.05);
        EXPECT_NEAR(indices.Total[i].Value, total[i], 0.05);
        // The interval has to hold the exact index as well as the estimate. This is a statement
        // about one seed: an interval of this kind may miss the exact value for some other seed.
        EXPECT_LE(indices.First[i].Low, first[i]);
        EXPECT_GE(indices.First[i].High, first[i]);
        EXPECT_LE(indices.Total[i].Low, total[i]);
        EXPECT_GE(indices.Total[i].High, total[i]);
        EXPECT_LT(indices.First[i].Low, indices.First[i].Value);
        EXPECT_GT(indices.First[i].High, indices.First[i].Value);
    }
}

TEST(SaltelliIndices, IntervalsNarrowAsTheBasePointsGrow) {
    // Resample count and seed are the same in both calls, so the difference in width comes from
    // the number of base points.
    const SobolIndices few = SaltelliIndices(IshigamiAtSaltelliPoints(256), 3, {500, 7});
    const SobolIndices many = SaltelliIndices(IshigamiAtSaltelliPoints(4096), 3, {500, 7});
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Four times the width for a sixteenth of the points, as 1 / sqrt(N) has it; at least twice.
        EXPECT_GT(few.First[i].High - few.First[i].Low, 2 * (many.First[i].High - many.First[i].Low));
        EXPECT_GT(few.Total[i].High - few.Total[i].Low, 2 * (many.Total[i].High - many.Total[i].Low));
    }
}

TEST(SaltelliIndices, AreTheSameForTheSameSeedAndRefuseAnIncompleteBasePoint) {
    const std::vector<double> outputs = IshigamiAtSaltelliPoints(64);
    const SobolIndices once = SaltelliIndices(outputs, 3, {200, 11});
    const SobolIndices again = SaltelliIndices(outputs, 3, {200, 11});
    const SobolIndices other = SaltelliIndices(outputs, 3, {200, 12});
    EXPECT_EQ(once.Total[0].Low, again.Total[0].Low);
    // The seed steers only the resampling behind the interval. The estimate itself comes from all
    // the outputs and must be exactly equal under any seed, while the bounds move with it.
    EXPECT_EQ(once.Total[0].Value, other.Total[0].Value);
    EXPECT_NE(once.Total[0].Low, other.Total[0].Low);
    // 64 base points make 320 outputs. The 319 passed here are not a multiple of 5, so the last
    // base point is incomplete.
    EXPECT_THROW(SaltelliIndices({outputs.begin(), outputs.end() - 1}, 3, {}), std::invalid_argument);
}

TEST(SaltelliIndices, DoNotMoveWhenTheOutputIsShifted) {
    // An output far from zero, as a share near 0.7 is beside its spread, gets the indices of its shape.
    const std::vector<double> outputs = IshigamiAtSaltelliPoints(256);
    std::vector<double> shifted = outputs;
    for (double& f : shifted) f += 100;
    const SobolIndices near = SaltelliIndices(outputs, 3, {200, 4});
    // The same seed draws the same resamples for both calls, so the bounds can be compared as
    // closely as the estimates. The tolerance is there because adding 100 rounds the low bits of
    // each output.
    const SobolIndices far = SaltelliIndices(shifted, 3, {200, 4});
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(far.First[i].Value, near.First[i].Value, 1e-9);
        EXPECT_NEAR(far.First[i].High, near.First[i].High, 1e-9);
    }
}

TEST(SaltelliIndices, LeaveTheIndicesUndefinedForAConstantOutput) {
    // 40 outputs over two inputs are 10 base points of 4. A constant output has no variance to
    // divide into shares, so the estimates and their bounds are NaN rather than 0, which would
    // read as "does not matter".
    const SobolIndices indices = SaltelliIndices(std::vector<double>(40, 2.5), 2, {100, 1});
    EXPECT_TRUE(std::isnan(indices.First[0].Value));
    EXPECT_TRUE(std::isnan(indices.Total[1].High));
}

// R trajectories on the grid of four levels, each moving every input once
// by ±2/3 in an order of its own.
std::vector<std::vector<double>> MorrisTrajectories(int r, size_t d, uint64_t seed) {
    std::mt19937_64 engine(seed);
    // The step is two of the grid's three intervals, so an input that starts at 0 or 1/3 lands on
    // 2/3 or 1 and stays on the grid.
    const double delta = 2.0 / 3;
    std::vector<std::vector<double>> points;
    for (int t = 0; t < r; ++t) {
        std::vector<double> point(d);
        for (double& v : point) v = double(engine() % 2) / 3.0;
        std::vector<size_t> order(d);
        for (size_t i = 0; i < d; ++i) order[i] = i;
        // The standard does not fix how shuffle uses the engine, so the order of moves may differ
        // between libraries. The tests below must hold for whatever order comes out.
        std::shuffle(order.begin(), order.end(), engine);
        // The start is a point too, so a trajectory fills d + 1 consecutive entries, and
        // trajectory t begins at index t * (d + 1).
        points.push_back(point);
        for (size_t i : order) {
            point[i] = point[i] < 0.5 ? point[i] + delta : point[i] - delta;
            points.push_back(point);
        }
    }
    return points;
}

TEST(MorrisScreening, GivesALinearFunctionsCoefficientsAsItsEffects) {
    // An elementary effect is the change of f divided by the step, which for a linear function is
    // the coefficient wherever the step is taken. All effects of an input are then equal, so Sigma
    // is 0 and the interval shrinks to a point. The -2 tells Mu, which keeps the sign, from
    // MuStar, which averages absolute values.
    const std::vector<double> coefficients = {3, -2, 0.5, 0};
    const std::vector<std::vector<double>> points = MorrisTrajectories(10, 4, 5);
    std::vector<double> outputs;
    for (const std::vector<double>& u : points) {
        double f = 1;
        for (size_t i = 0; i < 4; ++i) f += coefficients[i] * u[i];
        outputs.push_back(f);
    }
    const MorrisMeasures measures = MorrisScreening(points, outputs, 4, {200, 1});
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(measures.Mu[i], coefficients[i], 1e-12);
        EXPECT_NEAR(measures.MuStar[i].Value, std::abs(coefficients[i]), 1e-12);
        EXPECT_NEAR(measures.MuStar[i].Low, std::abs(coefficients[i]), 1e-12);
        EXPECT_NEAR(measures.MuStar[i].High, std::abs(coefficients[i]), 1e-12);
        EXPECT_NEAR(measures.Sigma[i], 0, 1e-12);
    }
}

TEST(MorrisScreening, SpreadsTheEffectsOfAnInputThatInteracts) {
    // f = u0 * u1: the effect of u0 is u1 where it moved, 0 or 1/3 or 2/3 or 1 in turn.
    const std::vector<std::vector<double>> points = MorrisTrajectories(40, 2, 6);
    std::vector<double> outputs;
    for (const std::vector<double>& u : points) outputs.push_back(u[0] * u[1]);
    const MorrisMeasures measures = MorrisScreening(points, outputs, 2, {200, 1});
    EXPECT_GT(measures.Sigma[0], 0.1);
    EXPECT_GT(measures.MuStar[0].High, measures.MuStar[0].Low);
    EXPECT_EQ(measures.Mu[0], measures.MuStar[0].Value);  // no effect is negative
}

TEST(MorrisScreening, RefusesPointsThatAreNotTrajectories) {
    std::vector<std::vector<double>> points = MorrisTrajectories(3, 2, 7);
    // All zeros and of the right length, so the first two refusals below can only come from the
    // points.
    const std::vector<double> outputs(points.size(), 0.0);
    std::vector<std::vector<double>> twoAtOnce = points;
    // Three trajectories of three points: indices 3 to 5 are trajectory 1. Copying its end over
    // its middle makes step 3 to 4 change both inputs and step 4 to 5 change none.
    twoAtOnce[4] = twoAtOnce[5];  // trajectory 1 moves both inputs in its first step
    std::vector<std::vector<double>> backAgain = points;
    // Each step here still moves exactly one input, but the same one twice, so the other never
    // gets an effect. Checking steps one at a time would not catch this.
    backAgain[2] = backAgain[0];  // trajectory 0 moves its first input back
    EXPECT_THROW(MorrisScreening(twoAtOnce, outputs, 2, {}), std::invalid_argument);
    EXPECT_THROW(MorrisScreening(backAgain, outputs, 2, {}), std::invalid_argument);
    EXPECT_THROW(MorrisScreening(points, {outputs.begin(), outputs.end() - 1}, 2, {}), std::invalid_argument);
}

TEST(Ranks, ShareTheMeanRankAmongTies) {
    // 0.1 takes rank 1, the three values of 0.5 fill places 2, 3 and 4 and each get their mean 3,
    // and 0.9 gets 5. Ranks count from 1 and come back in the order of the input.
    EXPECT_EQ(Ranks({0.5, 0.1, 0.5, 0.9, 0.5}), (std::vector<double>{3, 1, 3, 5, 3}));
    EXPECT_EQ(Ranks({2, 2}), (std::vector<double>{1.5, 1.5}));
    EXPECT_EQ(Ranks({}), std::vector<double>{});
}

TEST(RankCorrelations, FindAMonotoneFunctionsInputsAndNotTheOneItIgnores) {
    std::mt19937_64 engine(8);
    std::vector<std::vector<double>> inputs(3);
    std::vector<double> output;
    for (int k = 0; k < 300; ++k) {
        for (std::vector<double>& input : inputs) input.push_back(Unit(engine));
        // The first term runs from 1 to about 55 and the second only from 0 to 3, so the first
        // input dominates the ranks. The third input is drawn but not used.
        output.push_back(std::exp(4 * inputs[0].back()) + 3 * inputs[1].back());
    }
    const RankCorrelationIndices indices = RankCorrelations(inputs, output, {500, 3});
    EXPECT_GT(indices.Spearman[0].Value, 0.95);
    EXPECT_GT(indices.Prcc[0].Value, 0.98);
    EXPECT_LT(indices.Prcc[0].Low, indices.Prcc[0].Value);
    EXPECT_GT(indices.Prcc[0].High, indices.Prcc[0].Value);
    // The small input hides behind the large one until the large one is regressed out.
    EXPECT_LT(indices.Spearman[1].Value, 0.3);
    EXPECT_GT(indices.Prcc[1].Low, 0.5);
    EXPECT_LT(std::abs(indices.Prcc[2].Value), 0.2);
    EXPECT_LT(indices.Prcc[2].Low, indices.Prcc[2].High);
}

TEST(RankCorrelations, ReachOneForAnInputThatTheOutputFollowsAlone) {
    std::mt19937_64 engine(10);
    std::vector<std::vector<double>> inputs(2);
    std::vector<double> output;
    for (int k = 0; k < 100; ++k) {
        for (std::vector<double>& input : inputs) input.push_back(Unit(engine));
        // The logarithm is increasing, so the output ranks equal those of the first input. The
        // 0.01 keeps the argument above zero, since Unit can return 0.
        output.push_back(std::log(inputs[0].back() + 0.01));
    }
    const RankCorrelationIndices indices = RankCorrelations(inputs, output, {100, 3});
    EXPECT_DOUBLE_EQ(indices.Spearman[0].Value, 1);
    EXPECT_NEAR(indices.Prcc[0].Value, 1, 1e-12);
    EXPECT_NEAR(indices.Prcc[0].Low, 1, 1e-12);
    // Once the first input is regressed out nothing is left of the output.
    EXPECT_TRUE(std::isnan(indices.Prcc[1].Value));
}

TEST(RankCorrelations, AreOneForTheOutputsOwnOrderAndUndefinedForAConstantInput) {
    const std::vector<std::vector<double>> inputs = {{1, 2, 3, 4, 5}, {7, 7, 7, 7, 7}, {5, 3, 4, 1, 2}};
    const std::vector<double> output = {10, 20, 25, 100, 101};
    const RankCorrelationIndices indices = RankCorrelations(inputs, output, {0, 0});
    EXPECT_DOUBLE_EQ(indices.Spearman[0].Value, 1);
    // The output ranks are 1 to 5, so the rank differences are 4, 1, 1, 3, 3 with squares summing
    // to 36, and 1 - 6 * 36 / (5 * 24) = -0.8.
    EXPECT_DOUBLE_EQ(indices.Spearman[2].Value, -0.8);
    EXPECT_TRUE(std::isnan(indices.Spearman[1].Value));
    EXPECT_TRUE(std::isnan(indices.Prcc[1].Value));
    EXPECT_TRUE(std::isnan(indices.Spearman[0].Low));  // no resamples, no interval
}

TEST(WithinPointShare, IsAboutOneForNoiseNoughtWithoutItAndHalfForEqualParts) {
    std::mt19937_64 engine(9);
    std::normal_distribution<double> normal;  // its values differ between libraries; the figures do not
    // Makes 2000 points of five replicates each. The centre is shared by a point's replicates and
    // the noise is drawn anew for each, so the expected within-point share is noise^2 /
    // (pointSpread^2 + noise^2): 1, 0 and 1/2 for the three calls below.
    const auto points = [&](double pointSpread, double noise) {
        std::vector<std::vector<double>> replicates(2000);
        for (std::vector<double>& values : replicates) {
            const double centre = pointSpread * normal(engine);
            for (int r = 0; r < 5; ++r) values.push_back(centre + noise * normal(engine));
        }
        return replicates;
    };
    const Estimate noise = WithinPointShare(points(0, 1), {300, 1});
    EXPECT_GT(noise.Value, 0.9);
    EXPECT_GT(noise.High, 0.97);
    EXPECT_NEAR(WithinPointShare(points(1, 0), {300, 1}).Value, 0, 1e-12);
    const Estimate half = WithinPointShare(points(1, 1), {300, 1});
    EXPECT_NEAR(half.Value, 0.5, 0.05);
    EXPECT_LT(half.Low, half.Value);
    EXPECT_GT(half.High, half.Value);
    EXPECT_LT(half.High - half.Low, 0.1);
    // One replicate per point shows no spread within a point, so the share cannot be estimated.
    EXPECT_THROW(WithinPointShare({{1.0}, {2.0}}, {}), std::invalid_argument);
}

TEST(BootstrapDraws, AreSplitMix64ByLemiresMethodAsTheSweepsDocumentSays) {
    EXPECT_EQ(BootstrapDraws(0).Next(), 0xe220a8397b1dcdafULL);
    BootstrapDraws draws(7);
    // Elements of a braced list are evaluated from left to right, so the four draws happen in the
    // order written. As function arguments they would have no fixed order, and the expected values
    // depend on it.
    const uint64_t drawn[] = {draws.Below(10), draws.Below(10), draws.Below(3), draws.Below(1000000007)};
    EXPECT_EQ(std::vector<uint64_t>(std::begin(drawn), std::end(drawn)),
              (std::vector<uint64_t>{3, 0, 2, 582930297}));
}

TEST(Quantile, InterpolatesBetweenOrderStatisticsAndSkipsNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The position is p * (n - 1) in the sorted values: 0.25 * 3 = 0.75, which is three quarters
    // of the way from 1 to 2. In the next case the NaN is dropped before counting, so 0.975 * 3 =
    // 2.925 gives 3.925.
    EXPECT_DOUBLE_EQ(Quantile({4, 1, 3, 2}, 0.25), 1.75);
    EXPECT_DOUBLE_EQ(Quantile({4, nan, 1, 3, 2}, 0.975), 3.925);
    EXPECT_DOUBLE_EQ(Quantile({5}, 0.025), 5);
    EXPECT_TRUE(std::isnan(Quantile({nan}, 0.5)));
}

}  // namespace
}  // namespace groupsim::runs
