/*
 * Estimates how strongly each input of a design drives an output, and how much of the output's
 * variance is replication noise. Each estimator checks the shape of its data, evaluates a
 * statistics function over all its units, and passes the same function to BootstrapIntervals,
 * which calls it on resampled unit indices; a value and its interval thus come from one formula.
 * Units are indices into the caller's data, and a resample may hold the same one several times.
 * Undefined results are NaN, which Quantile leaves out of the intervals.
 */
#include "runs/analysis/sensitivity_indices.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

namespace groupsim::runs {
namespace {

constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

// The selection that takes each unit once, in order: given to a statistics function, it yields the
// point estimate rather than a resample's value.
std::vector<uint64_t> EveryUnit(uint64_t units) {
    std::vector<uint64_t> all(units);
    std::iota(all.begin(), all.end(), uint64_t(0));
    return all;
}

// S1 of every input, then ST of every input, over the base points `chosen`.
std::vector<double> SaltelliStatistics(const std::vector<double>& f, size_t d,
                                       const std::vector<uint64_t>& chosen) {
    // Each base point owns d + 2 consecutive outputs. With d = 3 the stride is 5, and base point 2
    // has f(A) at 10, the three f(AB) at 11 to 13 and f(B) at 14.
    const size_t stride = d + 2;
    double sum = 0;
    for (uint64_t j : chosen) sum += f[j * stride] + f[j * stride + d + 1];
    const double n = double(chosen.size());
    // Mean and variance pool f(A) and f(B), so they rest on 2n values; the f(AB) values stay out
    // of both.
    const double mean = sum / (2 * n);
    double squares = 0;
    for (uint64_t j : chosen)
        squares += (f[j * stride] - mean) * (f[j * stride] - mean) +
                   (f[j * stride + d + 1] - mean) * (f[j * stride + d + 1] - mean);
    const double variance = squares / (2 * n);
    std::vector<double> indices(2 * d, NotANumber);
    // Written as a negation so that a NaN variance is caught along with a zero one. A constant
    // output, or a resample that repeats a single base point with f(A) equal to f(B), has no
    // variance to share out and leaves NaN for all its indices.
    if (!(variance > 0)) return indices;
    for (size_t i = 0; i < d; ++i) {
        double first = 0, total = 0;
        for (uint64_t j : chosen) {
            const double a = f[j * stride], ab = f[j * stride + 1 + i], b = f[j * stride + d + 1];
            // Centred, f(B) adds no noise of its own mean to the estimate; its expectation stays.
            first += (b - mean) * (ab - a);
            total += (a - ab) * (a - ab);
        }
        // Neither index is clipped: sampling error can take a first-order estimate below 0 or
        // above 1.
        indices[i] = first / n / variance;
        // The mean squared difference of two outputs is twice the variance that input i takes part
        // in, hence the factor 2.
        indices[d + i] = total / n / (2 * variance);
    }
    return indices;
}

// Pearson's correlation. Given ranks, it is Spearman's rho with ties handled correctly; given
// residuals of ranks, it is the partial correlation. A constant or empty x or y has no spread to
// divide by and gives NaN.
double Correlation(const std::vector<double>& x, const std::vector<double>& y) {
    const double n = double(x.size());
    const double meanX = std::accumulate(x.begin(), x.end(), 0.0) / n;
    const double meanY = std::accumulate(y.begin(), y.end(), 0.0) / n;
    double xy = 0, xx = 0, yy = 0;
    for (size_t k = 0; k < x.size(); ++k) {
        xy += (x[k] - meanX) * (y[k] - meanY);
        xx += (x[k] - meanX) * (x[k] - meanX);
        yy += (y[k] - meanY) * (y[k] - meanY);
    }
    if (!(xx > 0) || !(yy > 0)) return NotANumber;
    return xy / std::sqrt(xx * yy);
}

std::vector<double> Centred(std::vector<double> values) {
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
    for (double& v : values) v -= mean;
    return values;
}

double Dot(const std::vector<double>& x, const std::vector<double>& y) {
    return std::inner_product(x.begin(), x.end(), y.begin(), 0.0);
}

// `v` less its projection on the orthonormal `basis`.
std::vector<double> Residual(std::vector<double> v, const std::vector<std::vector<double>>& basis) {
    // Each projection is taken from what the earlier ones left of v, not from the original v,
    // which keeps rounding errors from building up.
    for (const std::vector<double>& q : basis) {
        const double along = Dot(v, q);
        for (size_t k = 0; k < v.size(); ++k) v[k] -= along * q[k];
    }
    return v;
}

// An orthonormal basis of the centred `columns` by modified Gram-Schmidt; a
// column that the ones before it span is left out, so that inputs which
// depend on each other still regress out.
std::vector<std::vector<double>> OrthonormalBasis(const std::vector<const std::vector<double>*>& columns) {
    std::vector<std::vector<double>> basis;
    for (const std::vector<double>* column : columns) {
        const std::vector<double> centred = Centred(*column);
        std::vector<double> q = Residual(centred, basis);
        const double norm = std::sqrt(Dot(q, q));
        // The threshold is relative to the column's own length, so it doesn't depend on the number
        // of points. A constant column is all zeros once centred: 0 > 0 fails, it is skipped, and
        // the division by its norm below is never reached.
        if (!(norm > 1e-9 * std::sqrt(Dot(centred, centred)))) continue;
        for (double& v : q) v /= norm;
        basis.push_back(std::move(q));
    }
    return basis;
}

// Spearman's rho of every input, then its PRCC, over the points `chosen`.
std::vector<double> RankStatistics(const std::vector<std::vector<double>>& inputs,
                                   const std::vector<double>& output, const std::vector<uint64_t>& chosen) {
    const size_t d = inputs.size();
    // Ranks are taken within the selection, not looked up from the full data. A point drawn twice
    // becomes two tied values that share a mean rank.
    const auto ranksOf = [&chosen](const std::vector<double>& column) {
        std::vector<double> picked(chosen.size());
        for (size_t k = 0; k < chosen.size(); ++k) picked[k] = column[chosen[k]];
        return Ranks(picked);
    };
    // The output last, after the inputs.
    std::vector<std::vector<double>> ranked;
    ranked.reserve(d + 1);
    for (const std::vector<double>& input : inputs) ranked.push_back(ranksOf(input));
    ranked.push_back(ranksOf(output));
    std::vector<double> statistics(2 * d, NotANumber);
    // ranked[d] is the output, so statistics[0..d-1] are the rhos and statistics[d..2d-1] the
    // partial correlations, a layout that RankCorrelations splits again.
    for (size_t i = 0; i < d; ++i) statistics[i] = Correlation(ranked[i], ranked[d]);
    // Partial correlations: of the residuals of the input's ranks and of the
    // output's once the ranks of every other input are regressed out.
    for (size_t i = 0; i < d; ++i) {
        // A NaN rho means that the input or the output is constant in this selection, so there is
        // no partial correlation either.
        if (std::isnan(statistics[i])) continue;
        std::vector<const std::vector<double>*> others;
        for (size_t o = 0; o < d; ++o)
            if (o != i) others.push_back(&ranked[o]);
        // Built afresh for each input, since each leaves a different column out. With a single
        // input the basis is empty, the residuals are the centred ranks, and the PRCC equals rho.
        const std::vector<std::vector<double>> basis = OrthonormalBasis(others);
        const std::vector<double> input = Centred(ranked[i]), output = Centred(ranked[d]);
        const std::vector<double> inputLeft = Residual(input, basis), outputLeft = Residual(output, basis);
        // What the other inputs determine leaves only rounding errors to correlate.
        if (!(Dot(inputLeft, inputLeft) > 1e-18 * Dot(input, input)) ||
            !(Dot(outputLeft, outputLeft) > 1e-18 * Dot(output, output)))
            continue;
        statistics[d + i] = Correlation(inputLeft, outputLeft);
    }
    return statistics;
}

// The share within points, from their mean squares within and between, over the points `chosen`.
double WithinShareOf(const std::vector<std::vector<double>>& replicates,
                     const std::vector<uint64_t>& chosen) {
    // One point has no spread between points, and the mean square between would divide by zero.
    if (chosen.size() < 2) return NotANumber;
    // The length of the first point stands for all of them, as WithinPointShare has checked.
    const size_t r = replicates.front().size();
    const double points = double(chosen.size());
    double grand = 0, within = 0;
    std::vector<double> means;
    for (uint64_t p : chosen) {
        const std::vector<double>& values = replicates[p];
        const double mean = std::accumulate(values.begin(), values.end(), 0.0) / double(r);
        for (double v : values) within += (v - mean) * (v - mean);
        means.push_back(mean);
        grand += mean;
    }
    grand /= points;
    double between = 0;
    for (double mean : means) between += (mean - grand) * (mean - grand);
    // Each point loses one degree of freedom to its own mean. For replicates {1, 3} and {5, 7} the
    // means are 2 and 6 and the squares within sum to 4, so this is 4 / (2 * 1) = 2. The squares
    // between sum to 8, giving a mean square of 2 * 8 / 1 = 16, a component of (16 - 2) / 2 = 7
    // and a share of 2 / 9.
    const double withinSquare = within / (points * double(r - 1));
    const double betweenSquare = double(r) * between / (points - 1);
    const double betweenComponent = std::max(0.0, (betweenSquare - withinSquare) / double(r));
    // When all the chosen values are equal there is no variance to divide, so the share is
    // undefined rather than 0.
    if (!(withinSquare + betweenComponent > 0)) return NotANumber;
    return withinSquare / (withinSquare + betweenComponent);
}

}  // namespace

SobolIndices SaltelliIndices(const std::vector<double>& outputs, int dimensions,
                             const BootstrapSettings& settings) {
    const size_t d = size_t(dimensions);
    // The test of `dimensions` has to come first: it ends the condition before a negative value,
    // wrapped round in d, reaches the remainder.
    if (dimensions < 1 || outputs.empty() || outputs.size() % (d + 2) != 0)
        throw std::invalid_argument("a Saltelli design has d + 2 points for each base point");
    const uint64_t basePoints = outputs.size() / (d + 2);
    const auto statistics = [&](const std::vector<uint64_t>& chosen) {
        return SaltelliStatistics(outputs, d, chosen);
    };
    std::vector<Estimate> estimates = EstimatesOf(statistics(EveryUnit(basePoints)));
    BootstrapIntervals(estimates, basePoints, settings, statistics);
    // The statistics function returns the d first-order indices followed by the d total ones, so
    // the halves part at `dimensions`.
    return {{estimates.begin(), estimates.begin() + dimensions},
            {estimates.begin() + dimensions, estimates.end()}};
}

// Turns each step of a trajectory into one effect, checking on the way that the points form
// trajectories, then summarises the effects by input. The effects are computed once; resampling
// just picks trajectories from the table of effects.
MorrisMeasures MorrisScreening(const std::vector<std::vector<double>>& unitPoints,
                               const std::vector<double>& outputs, int dimensions,
                               const BootstrapSettings& settings) {
    const size_t d = size_t(dimensions);
    if (dimensions < 1 || outputs.empty() || outputs.size() % (d + 1) != 0 ||
        unitPoints.size() != outputs.size())
        throw std::invalid_argument("a Morris design has d + 1 points for each trajectory");
    const uint64_t trajectories = outputs.size() / (d + 1);
    // effects[t * d + i]: trajectory t's elementary effect of input i.
    std::vector<double> effects(outputs.size() - trajectories);
    for (uint64_t t = 0; t < trajectories; ++t) {
        std::vector<bool> moved(d, false);
        for (size_t step = 1; step <= d; ++step) {
            const std::vector<double>& from = unitPoints[t * (d + 1) + step - 1];
            const std::vector<double>& to = unitPoints[t * (d + 1) + step];
            // The value d stands for no input moved so far, and d + 1 for more than one. After the
            // loop an index below d therefore means that exactly one coordinate changed.
            size_t input = d;
            for (size_t i = 0; i < d; ++i)
                if (from[i] != to[i]) input = (input == d) ? i : d + 1;
            if (input >= d || moved[input])
                throw std::invalid_argument("trajectory " + std::to_string(t) +
                                            " does not move one input at a time, each once");
            // With d steps that each move a different input, all d slots of the trajectory's
            // effects get filled.
            moved[input] = true;
            // The divisor keeps its sign, so the direction of the step doesn't matter: an output
            // going from 2 to 5 while the input goes from 0.75 to 0.25 has effect 3 / -0.5 = -6.
            // It can't be zero, as this input was found to have moved.
            effects[t * d + input] =
                (outputs[t * (d + 1) + step] - outputs[t * (d + 1) + step - 1]) / (to[input] - from[input]);
        }
    }
    const auto meanMagnitudes = [&](const std::vector<uint64_t>& chosen) {
        std::vector<double> magnitudes(d, 0.0);
        for (uint64_t t : chosen)
            for (size_t i = 0; i < d; ++i) magnitudes[i] += std::abs(effects[t * d + i]);
        for (double& m : magnitudes) m /= double(chosen.size());
        return magnitudes;
    };
    // Sigma starts as NaN and stays so with a single trajectory, where n - 1 would be zero.
    MorrisMeasures measures{std::vector<double>(d, 0.0), EstimatesOf(meanMagnitudes(EveryUnit(trajectories))),
                            std::vector<double>(d, NotANumber)};
    // Opposite effects cancel in Mu but not in MuStar: effects of 4 and -4 give a Mu of 0 and a
    // MuStar of 4.
    for (size_t i = 0; i < d; ++i) {
        for (uint64_t t = 0; t < trajectories; ++t) measures.Mu[i] += effects[t * d + i];
        measures.Mu[i] /= double(trajectories);
        if (trajectories < 2) continue;
        double squares = 0;
        for (uint64_t t = 0; t < trajectories; ++t)
            squares += (effects[t * d + i] - measures.Mu[i]) * (effects[t * d + i] - measures.Mu[i]);
        measures.Sigma[i] = std::sqrt(squares / double(trajectories - 1));
    }
    // Mu and Sigma are left without intervals; MuStar alone is resampled.
    BootstrapIntervals(measures.MuStar, trajectories, settings, meanMagnitudes);
    return measures;
}

RankCorrelationIndices RankCorrelations(const std::vector<std::vector<double>>& inputs,
                                        const std::vector<double>& output,
                                        const BootstrapSettings& settings) {
    // RankStatistics indexes every input by point numbers drawn for the output, so a shorter input
    // would be read past its end.
    for (const std::vector<double>& input : inputs)
        if (input.size() != output.size())
            throw std::invalid_argument("every input needs a value at every point");
    const size_t d = inputs.size();
    const auto statistics = [&](const std::vector<uint64_t>& chosen) {
        return RankStatistics(inputs, output, chosen);
    };
    std::vector<Estimate> estimates = EstimatesOf(statistics(EveryUnit(output.size())));
    BootstrapIntervals(estimates, output.size(), settings, statistics);
    return {{estimates.begin(), estimates.begin() + long(d)}, {estimates.begin() + long(d), estimates.end()}};
}

// Sorts indices instead of values, so that each rank can be written back to the place of its
// value. NaN must not occur, since it would break the ordering.
std::vector<double> Ranks(const std::vector<double>& values) {
    std::vector<size_t> order(values.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&values](size_t a, size_t b) { return values[a] < values[b]; });
    std::vector<double> ranks(values.size());
    for (size_t first = 0; first < order.size();) {
        size_t last = first;
        while (last + 1 < order.size() && values[order[last + 1]] == values[order[first]]) ++last;
        // Positions count from 0 and ranks from 1. For {10, 20, 20, 5} the two 20s hold sorted
        // positions 2 and 3, so each gets (2 + 3) / 2 + 1 = 3.5; the ranks are {2, 3.5, 3.5, 1}.
        const double shared = double(first + last) / 2 + 1;
        for (size_t k = first; k <= last; ++k) ranks[order[k]] = shared;
        first = last + 1;
    }
    return ranks;
}

Estimate WithinPointShare(const std::vector<std::vector<double>>& replicates,
                          const BootstrapSettings& settings) {
    if (replicates.empty() || replicates.front().size() < 2)
        throw std::invalid_argument("the share within points needs two replications of every point");
    for (const std::vector<double>& values : replicates)
        if (values.size() != replicates.front().size())
            throw std::invalid_argument("every point needs as many replications");
    // Wraps the single share in a vector, the form that BootstrapIntervals expects.
    const auto statistics = [&replicates](const std::vector<uint64_t>& chosen) {
        return std::vector<double>{WithinShareOf(replicates, chosen)};
    };
    std::vector<Estimate> estimates = EstimatesOf(statistics(EveryUnit(replicates.size())));
    BootstrapIntervals(estimates, replicates.size(), settings, statistics);
    return estimates.front();
}

}  // namespace groupsim::runs
