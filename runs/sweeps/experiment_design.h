#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runs/options/model_options.h"

namespace groupsim::runs {

// How the points of a design over continuous ranges are chosen.
enum class DesignMethod { Lhs, Sobol, Saltelli, Morris };

struct DesignSettings {
    DesignMethod Method;
    uint64_t Size;   // N, or R for Morris
    int Levels = 4;  // Morris's L
    uint32_t Seed;   // of the random draws of lhs and morris
};

// The most points a design may have, as many as a plan may have rows.
inline constexpr uint64_t MaxDesignPoints = 1000000;

// "lhs:N", "sobol:N", "saltelli:N", "morris:R" or "morris:R:L" (L even);
// the seed is left at 0. Throws UsageError.
DesignSettings ParseDesignSettings(std::string_view text);

// The text ParseDesignSettings reads back as `designSettings`.
std::string DesignSettingsText(const DesignSettings& designSettings);

// The lower-case name of the method: lhs, sobol, saltelli or morris.
std::string_view DesignMethodName(DesignMethod method);

// How many points the design has over `dimensions` ranges: N for lhs and
// sobol, N (d + 2) for saltelli, R (d + 1) for morris.
uint64_t DesignPointCount(const DesignSettings& designSettings, int dimensions);

// The design's points in [0,1]^d, in the order of the design's points:
// - lhs: N points, every coordinate in a different one of N equal strata,
//   at a uniform place in it;
// - sobol: points 1..N of the unscrambled Sobol' sequence (Joe and Kuo's
//   direction numbers), point 0, all zero, left out;
// - saltelli: for base point j, A_j, AB_j^(1), ..., AB_j^(d), B_j at points
//   j (d + 2) + 0 .. d + 1, where A and B are the first and the last d
//   coordinates of points 1..N of the 2d-dimensional Sobol' sequence and
//   AB^(i) is A with its i-th coordinate from B;
// - morris: trajectory t at points t (d + 1) + 0 .. d, on the grid of L
//   levels 0, 1/(L-1), ..., 1, each point one coordinate ±Δ = L / (2 (L - 1))
//   from the one before.
// The random draws of lhs and morris come from the model's generator
// (std::mt19937) seeded with designSettings.Seed; docs/sweeps.md gives their order.
std::vector<std::vector<double>> UnitDesignPoints(const DesignSettings& designSettings, int dimensions);

// A continuous range LOW..HIGH of an option that takes ranges.
struct ContinuousRange {
    std::string Text;  // as given
    double Low;
    double High;
};

// Whether `text` has the form of a continuous range, LOW..HIGH.
bool IsContinuousRange(std::string_view text);

// The range `text` gives for `option`: plain decimals within the option's
// limits (whole numbers where its column holds them), LOW below HIGH.
// Throws UsageError naming the option.
ContinuousRange ParseContinuousRange(const ModelOption& option, const std::string& text);

// The value of `option` at the unit value u of its range: LOW + u (HIGH - LOW)
// for decimals, min(HIGH, LOW + floor(u (HIGH - LOW + 1))) for whole
// numbers, never beyond HIGH, given to the option as its shortest decimal.
OptionValue RangeValue(const ModelOption& option, const ContinuousRange& range, double u);

}  // namespace groupsim::runs
