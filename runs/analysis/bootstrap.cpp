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

uint64_t BootstrapDraws::Below(uint64_t n) {
    unsigned __int128 m = static_cast<unsigned __int128>(Next()) * n;
    if (uint64_t(m) < n) {
        const uint64_t threshold = (0 - n) % n;  // 2^64 mod n
        while (uint64_t(m) < threshold) m = static_cast<unsigned __int128>(Next()) * n;
    }
    return uint64_t(m >> 64);
}

double Quantile(std::vector<double> values, double q) {
    std::erase_if(values, [](double v) { return std::isnan(v); });
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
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
    BootstrapDraws draws(settings.Seed);
    std::vector<std::vector<double>> resampled(estimates.size());
    std::vector<uint64_t> chosen(units);
    for (int b = 0; b < settings.Resamples; ++b) {
        for (uint64_t& unit : chosen) unit = draws.Below(units);
        const std::vector<double> values = statistics(chosen);
        for (size_t e = 0; e < estimates.size(); ++e) resampled[e].push_back(values[e]);
    }
    const double tail = (1 - settings.Level) / 2;
    for (size_t e = 0; e < estimates.size(); ++e) {
        estimates[e].Low = Quantile(resampled[e], tail);
        estimates[e].High = Quantile(resampled[e], 1 - tail);
    }
}

}  // namespace groupsim::runs
