/*
 * Turns a design's text into points of the unit cube, and their coordinates into option values.
 * ParseDesignSettings reads the text, UnitDesignPoints picks the method's generator, and
 * RangeValue places a coordinate within a range read by ParseContinuousRange. Lhs and morris draw
 * from a generator seeded anew on each call, so the order of their draws is part of the result:
 * changing it gives other points for the same seed. Sobol and saltelli draw nothing at random.
 */
#include "runs/sweeps/experiment_design.h"

#include <algorithm>
#include <boost/random/sobol.hpp>
#include <charconv>
#include <cmath>
#include <numeric>
#include <optional>
#include <utility>

#include "model/random_generator.h"
#include "runs/options/quoted.h"
#include "runs/options/usage_error.h"

namespace groupsim::runs {
namespace {

// Read in both directions, by ParseDesignSettings from name to method and by DesignMethodName
// back, so a new method needs its row here.
constexpr struct {
    DesignMethod Method;
    std::string_view Name;
} Methods[] = {
    {DesignMethod::Lhs, "lhs"},
    {DesignMethod::Sobol, "sobol"},
    {DesignMethod::Saltelli, "saltelli"},
    {DesignMethod::Morris, "morris"},
};

constexpr int MaxMorrisLevels = 1000;

// Being noreturn, it lets ParseDesignSettings use its optionals after a refusal without another
// check.
[[noreturn]] void RefuseDesign(std::string_view text) {
    throw UsageError("--design: " + Quoted(text) +
                     " is not lhs:N, sobol:N, saltelli:N, morris:R or morris:R:L, with N and R in 1.." +
                     std::to_string(MaxDesignPoints) + " and L an even number of levels in 2.." +
                     std::to_string(MaxMorrisLevels));
}

std::optional<uint64_t> WholeNumber(std::string_view text, uint64_t least, uint64_t most) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: a sign, a space or anything after the number gives nullopt,
    // as does a value that overflows or lies outside the bounds.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < least ||
        value > most)
        return std::nullopt;
    return value;
}

// Uniform in [0, 1) with 53 random bits, the top 26 and 27 bits of two
// outputs of the generator, as Random(2^26) and Random(2^27) give them.
double UniformUnit(RandomGenerator& random) {
    // Two declarators are evaluated in order, so high is drawn first; both calls in one expression
    // could be made in either order. The joined value is below 2^53, which a double holds exactly.
    const uint64_t high = random.Random(1u << 26), low = random.Random(1u << 27);
    return std::ldexp(double((high << 27) | low), -53);
}

// Fisher and Yates's shuffle of 0..n-1, from the last place to the second.
std::vector<uint32_t> Permutation(RandomGenerator& random, uint32_t n) {
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // k is tested before it is lowered, so it runs from n-1 down to 1. For n = 3 the draws are
    // Random(3) and then Random(2); for n = 1 there are none.
    for (uint32_t k = n; k-- > 1;) std::swap(order[k], order[random.Random(k + 1)]);
    return order;
}

std::vector<std::vector<double>> LatinHypercube(uint64_t n, int dimensions, uint32_t seed) {
    RandomGenerator random(seed);
    std::vector<std::vector<double>> points(n, std::vector<double>(size_t(dimensions)));
    // Works through one dimension at a time, drawing its permutation first and then a place for
    // each point.
    for (size_t i = 0; i < size_t(dimensions); ++i) {
        const std::vector<uint32_t> strata = Permutation(random, uint32_t(n));
        // With n = 4, stratum 2 and a draw of 0.5 the coordinate is 2.5 / 4 = 0.625.
        for (size_t j = 0; j < n; ++j) points[j][i] = (double(strata[j]) + UniformUnit(random)) / double(n);
    }
    return points;
}

// Points 1..n of the Sobol' sequence; Boost's engine leaves out point 0.
// Its 64-bit outputs hold at most 30 significant bits for the first 2^30
// points, so each is a double exactly.
std::vector<std::vector<double>> SobolPoints(uint64_t n, int dimensions) {
    boost::random::sobol engine(static_cast<std::size_t>(dimensions));
    std::vector<std::vector<double>> points(n, std::vector<double>(size_t(dimensions)));
    for (std::vector<double>& point : points)
        for (double& coordinate : point) coordinate = std::ldexp(double(engine()), -64);
    return points;
}

std::vector<std::vector<double>> SaltelliPoints(uint64_t n, int dimensions) {
    const size_t d = size_t(dimensions);
    // A and B are halves of one sequence in 2d dimensions; two separate engines of d dimensions
    // would give the same points twice.
    const std::vector<std::vector<double>> base = SobolPoints(n, 2 * dimensions);
    std::vector<std::vector<double>> points;
    points.reserve(n * (d + 2));
    for (const std::vector<double>& point : base) {
        const std::vector<double> a(point.begin(), point.begin() + std::ptrdiff_t(d));
        const std::vector<double> b(point.begin() + std::ptrdiff_t(d), point.end());
        points.push_back(a);
        // For d = 2, a = (a1, a2) and b = (b1, b2), the block is (a1, a2), (b1, a2), (a1, b2),
        // (b1, b2).
        for (size_t i = 0; i < d; ++i) {
            points.push_back(a);
            points.back()[i] = b[i];
        }
        points.push_back(b);
    }
    return points;
}

// Morris's trajectories: each coordinate starts at a level from which a step
// of Δ, L/2 levels, stays on the grid, taken up or down by a random
// direction, and the coordinates step in a random order. For every
// trajectory the draws are the start levels, the directions, then the order.
std::vector<std::vector<double>> MorrisPoints(uint64_t trajectories, int levels, int dimensions,
                                              uint32_t seed) {
    RandomGenerator random(seed);
    const size_t d = size_t(dimensions);
    // The levels must be even: starts below step and starts raised by step then cover the grid
    // 0..L-1 exactly. ParseDesignSettings refuses an odd number.
    const int step = levels / 2;
    // At least 2 levels are needed, or this would divide by zero.
    const auto unit = [levels](int level) { return double(level) / double(levels - 1); };
    std::vector<std::vector<double>> points;
    points.reserve(trajectories * (d + 1));
    for (uint64_t t = 0; t < trajectories; ++t) {
        std::vector<int> level(d);
        for (int& start : level) start = int(random.Random(uint32_t(step)));
        std::vector<bool> up(d);
        for (size_t i = 0; i < d; ++i) {
            up[i] = random.Random(2) == 1;
            // A coordinate that will go down starts in the upper half. With L = 4 and step 2, a
            // drawn level of 1 goes from 1 to 3 when up, or starts at 3 and goes to 1 when down.
            if (!up[i]) level[i] += step;
        }
        const std::vector<uint32_t> order = Permutation(random, uint32_t(d));
        std::vector<double> point(d);
        for (size_t i = 0; i < d; ++i) point[i] = unit(level[i]);
        points.push_back(point);
        // Each coordinate moves once, which with the start makes d + 1 points and keeps every
        // level on the grid.
        for (uint32_t i : order) {
            level[i] += up[i] ? step : -step;
            point[i] = unit(level[i]);
            points.push_back(point);
        }
    }
    return points;
}

}  // namespace

std::string_view DesignMethodName(DesignMethod method) {
    for (const auto& entry : Methods)
        if (entry.Method == method) return entry.Name;
    return "";
}

DesignSettings ParseDesignSettings(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) RefuseDesign(text);
    const std::string_view name = text.substr(0, colon);
    std::string_view rest = text.substr(colon + 1);
    // Levels stays at 4 unless the text gives it, and DesignSettingsText relies on the same 4 when
    // it leaves the levels out.
    DesignSettings designSettings{DesignMethod::Lhs, 0, 4, 0};
    bool known = false;
    for (const auto& entry : Methods)
        if (entry.Name == name) {
            designSettings.Method = entry.Method;
            known = true;
        }
    if (!known) RefuseDesign(text);
    const size_t second = rest.find(':');
    // For "morris:10:6" rest is "10:6": the levels become 6 and rest is cut to "10", read as the
    // size below. A further colon stays in the levels' text, which WholeNumber then refuses.
    if (second != std::string_view::npos) {
        if (designSettings.Method != DesignMethod::Morris) RefuseDesign(text);
        const std::optional<uint64_t> levels = WholeNumber(rest.substr(second + 1), 2, MaxMorrisLevels);
        if (!levels || *levels % 2 != 0) RefuseDesign(text);
        designSettings.Levels = int(*levels);
        rest = rest.substr(0, second);
    }
    // The bound holds for N or R itself; the number of points follows from the dimensions in
    // DesignPointCount.
    const std::optional<uint64_t> size = WholeNumber(rest, 1, MaxDesignPoints);
    if (!size) RefuseDesign(text);
    designSettings.Size = *size;
    return designSettings;
}

std::string DesignSettingsText(const DesignSettings& designSettings) {
    std::string text =
        std::string(DesignMethodName(designSettings.Method)) + ':' + std::to_string(designSettings.Size);
    // "morris:10:4" is thus written as "morris:10", which reads back the same. The seed is not
    // part of the text.
    if (designSettings.Method == DesignMethod::Morris && designSettings.Levels != 4)
        text += ':' + std::to_string(designSettings.Levels);
    return text;
}

// Must agree with the number of points UnitDesignPoints returns. Over 3 ranges, size 10 gives 10
// points for lhs and sobol, 50 for saltelli and 40 for morris.
uint64_t DesignPointCount(const DesignSettings& designSettings, int dimensions) {
    switch (designSettings.Method) {
        case DesignMethod::Lhs:
        case DesignMethod::Sobol:
            return designSettings.Size;
        case DesignMethod::Saltelli:
            return designSettings.Size * (uint64_t(dimensions) + 2);
        case DesignMethod::Morris:
            return designSettings.Size * (uint64_t(dimensions) + 1);
    }
    return 0;
}

std::vector<std::vector<double>> UnitDesignPoints(const DesignSettings& designSettings, int dimensions) {
    switch (designSettings.Method) {
        case DesignMethod::Lhs:
            return LatinHypercube(designSettings.Size, dimensions, designSettings.Seed);
        case DesignMethod::Sobol:
            return SobolPoints(designSettings.Size, dimensions);
        case DesignMethod::Saltelli:
            return SaltelliPoints(designSettings.Size, dimensions);
        case DesignMethod::Morris:
            return MorrisPoints(designSettings.Size, designSettings.Levels, dimensions, designSettings.Seed);
    }
    return {};
}

// Looks only for the two dots; the ends are checked by ParseContinuousRange.
bool IsContinuousRange(std::string_view text) { return text.find("..") != std::string_view::npos; }

ContinuousRange ParseContinuousRange(const ModelOption& option, const std::string& text) {
    const size_t dots = text.find("..");
    const bool whole = option.Type == ColumnType::WholeNumber;
    // The zeros are only a filler, since an option without limits is refused below before either
    // end is read.
    const OptionLimits limits = option.Limits.value_or(OptionLimits{0, 0});
    const auto end = [&](const std::string& part, double& value) {
        if (whole) {
            const int number = ParseWholeNumber(part, int(limits.Least), int(limits.Most));
            value = number;
            // A negative number from ParseWholeNumber counts as a refusal.
            return number >= 0;
        }
        return ParsePlainDecimal(part, value) && value >= limits.Least &&
               (limits.BelowMost ? value < limits.Most : value <= limits.Most);
    };
    ContinuousRange range{text, 0, 0};
    // The order of the tests matters: without the dots, dots + 2 would wrap round to 1 and read
    // the wrong part. Equal ends are refused too, so a range is never empty.
    if (!option.Limits || dots == std::string::npos || !end(text.substr(0, dots), range.Low) ||
        !end(text.substr(dots + 2), range.High) || range.Low >= range.High)
        throw UsageError(
            std::string(option.Name) + ": " + Quoted(text) + " is not a continuous range LOW..HIGH of " +
            (whole ? "whole numbers" : "plain decimals") + " in " + LimitsText(option) + ", LOW below HIGH");
    return range;
}

OptionValue RangeValue(const ModelOption& option, const ContinuousRange& range, double u) {
    if (option.Type == ColumnType::WholeNumber) {
        // Each whole number gets an equal share of [0, 1). For 1..3, u = 0.5 gives floor(1.5) = 1
        // and so 2; u = 1, which morris reaches at its top level, would give 4 and is held to 3 by
        // the minimum.
        const double rounds = std::floor(u * (range.High - range.Low + 1));
        return option.Parse(std::to_string(int64_t(std::min(range.High, range.Low + rounds))));
    }
    // For 0.2..0.8, u = 0.5 gives about 0.5. The minimum keeps rounding from passing High, which
    // Parse could refuse.
    return option.Parse(ShortestDecimal(std::min(range.High, range.Low + u * (range.High - range.Low))));
}

}  // namespace groupsim::runs
