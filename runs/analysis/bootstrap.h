#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace groupsim::runs {

// The draws of a percentile bootstrap: SplitMix64 started from the seed,
// each resampled index taken from one 64-bit output by Lemire's
// multiply-and-reject method, so that the resamples are the same on every
// machine and standard library.
class BootstrapDraws {
public:
    explicit BootstrapDraws(uint64_t seed) : state_(seed) {}
    uint64_t Next();
    // Uniform in 0..n-1, for n > 0.
    uint64_t Below(uint64_t n);

private:
    uint64_t state_;
};

struct BootstrapSettings {
    int Resamples = 1000;  // 0: no intervals
    uint64_t Seed = 0;
    double Level = 0.95;
};

// An estimate with the ends of its percentile interval, NaN where there is none.
struct Estimate {
    double Value = std::numeric_limits<double>::quiet_NaN();
    double Low = std::numeric_limits<double>::quiet_NaN();
    double High = std::numeric_limits<double>::quiet_NaN();
};

// Estimates of `values`, without intervals.
std::vector<Estimate> EstimatesOf(const std::vector<double>& values);

// The quantile q of `values`, interpolated linearly between order
// statistics (position q * (n - 1)) as numpy's default does; NaN values are
// left out, and NaN is returned when none remain.
double Quantile(std::vector<double> values, double q);

// Bootstraps statistics over `units` (base points, trajectories or points):
// each resample draws `units` indices with replacement and hands them to
// `statistics`, which returns one value per estimate (NaN where a resample
// leaves it undefined). `estimates` gives their values and receives the
// interval of each.
void BootstrapIntervals(
    std::vector<Estimate>& estimates, uint64_t units, const BootstrapSettings& settings,
    const std::function<std::vector<double>(const std::vector<uint64_t>& units)>& statistics);

}  // namespace groupsim::runs
