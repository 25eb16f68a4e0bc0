/*
 * Computes percentile bootstrap intervals from a reproducible stream of random indices.
 * BootstrapIntervals draws units with replacement through BootstrapDraws, hands each resample to
 * the caller's statistics function, gathers the values of each estimate over the resamples, and
 * reads both interval ends off them with Quantile. One generator runs through all the resamples of
 * a call, so their order matters.
 */
#include "runs/analysis/bootstrap.h"

#include <algorithm>
#include <cmath>

namespace groupsim::runs {

uint64_t BootstrapDraws::Next() {
    uint64_t z = state_ += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

namespace {

// The 128-bit product of a and b, as its high and its low 64 bits, in
// portable arithmetic: the page's compiler has no 128-bit integers.
void Multiply(uint64_t a, uint64_t b, uint64_t& high, uint64_t& low) {
    const uint64_t aLow = uint32_t(a), aHigh = a >> 32, bLow = uint32_t(b), bHigh = b >> 32;
    const uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow;
    const uint64_t middle = (lowLow >> 32) + uint32_t(lowHigh) + uint32_t(highLow);
    high = aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
    low = (middle << 32) | uint32_t(lowLow);
}

}  // namespace

// The high word of Next() * n lies in 0..n-1. Some results would own one raw value more than
// others, so draws whose low word is under 2^64 mod n are repeated: for n = 3 that is 1, and just
// low == 0 is redrawn. The remainder is below n, so low >= n needs no division.
uint64_t BootstrapDraws::Below(uint64_t n) {
    uint64_t high = 0, low = 0;
    Multiply(Next(), n, high, low);
    if (low < n) {
        const uint64_t threshold = (0 - n) % n;  // 2^64 mod n
        while (low < threshold) Multiply(Next(), n, high, low);
    }
    return high;
}

std::vector<Estimate> EstimatesOf(const std::vector<double>& values) {
    std::vector<Estimate> estimates(values.size());
    for (size_t e = 0; e < values.size(); ++e) estimates[e].Value = values[e];
    return estimates;
}

double Quantile(std::vector<double> values, double q) {
    // NaN compares false with everything, which would break the ordering that std::sort requires.
    std::erase_if(values, [](double v) { return std::isnan(v); });
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    // With 1000 values and q = 0.025 the position is 24.975: 0.975 of the way from values[24] to
    // values[25].
    const double position = q * double(values.size() - 1);
    const size_t below = size_t(std::floor(position));
    if (below + 1 >= values.size()) return values.back();
    const double fraction = position - double(below);
    return values[below] + fraction * (values[below + 1] - values[below]);
}

void BootstrapIntervals(
    std::vector<Estimate>& estimates, uint64_t units, const BootstrapSettings& settings,
    const std::function<std::vector<double>(const std::vector<uint64_t>& units)>& statistics) {
    if (settings.Resamples <= 0 || units == 0) return;
    // Each call starts again from the seed, so calls with equal settings and units see the same
    // resamples.
    BootstrapDraws draws(settings.Seed);
    std::vector<std::vector<double>> resampled(estimates.size());
    std::vector<uint64_t> chosen(units);
    for (int b = 0; b < settings.Resamples; ++b) {
        for (uint64_t& unit : chosen) unit = draws.Below(units);
        const std::vector<double> values = statistics(chosen);
        // `statistics` must return at least as many values as there are estimates, in their order.
        for (size_t e = 0; e < estimates.size(); ++e) resampled[e].push_back(values[e]);
    }
    const double tail = (1 - settings.Level) / 2;
    for (size_t e = 0; e < estimates.size(); ++e) {
        estimates[e].Low = Quantile(resampled[e], tail);
        estimates[e].High = Quantile(resampled[e], 1 - tail);
    }
}

}  // namespace groupsim::runs
