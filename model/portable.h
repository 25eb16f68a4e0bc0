#pragma once

// The few C++20 library pieces that some standard libraries still lack. The
// libc++ of Debian 12's WebAssembly toolchain has no std::bit_cast and no
// floating-point to_chars or from_chars; where the library has them, they
// are what runs, and the stand-ins below only where it does not. The
// stand-ins are always compiled, so that tests compare them with the library.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace groupsim {

// std::bit_cast, which is this builtin in every library that has it.
template <class To, class From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
         std::is_trivially_copyable_v<From>) constexpr To BitCast(const From& from) {
    return __builtin_bit_cast(To, from);
}

namespace portable {

// printf's text of `value` with the "C" locale's decimal point, whatever LC_NUMERIC says.
inline std::string Printed(const char* format, int precision, double value) {
    char text[400];  // %.0f of the largest double has 309 digits
    const int length = std::snprintf(text, sizeof text, format, precision, value);
    std::string printed(text, size_t(std::clamp(length, 0, int(sizeof text) - 1)));
    const std::string_view point = std::localeconv()->decimal_point;
    if (const size_t at = printed.find(point); point != "." && at != std::string::npos)
        printed.replace(at, point.size(), ".");
    return printed;
}

// strtod, which reads the locale's decimal point, of a text with the "C" locale's.
inline double ReadBack(std::string text) {
    if (const size_t at = text.find('.'); at != std::string::npos)
        text.replace(at, 1, std::localeconv()->decimal_point);
    return std::strtod(text.c_str(), nullptr);
}

inline std::to_chars_result Copied(char* first, char* last, const std::string& text) {
    if (size_t(last - first) < text.size()) return {last, std::errc::value_too_large};
    return {std::copy(text.begin(), text.end(), first), std::errc()};
}

// A decimal of `Digits` significant digits: Mantissa * 10^(Exponent - Digits + 1).
struct Decimal {
    uint64_t Mantissa;
    int Digits;
    int Exponent;

    std::string Scientific() const {
        return std::to_string(Mantissa) + "e" + std::to_string(Exponent - Digits + 1);
    }
    // The decimal of as many digits one step up or down.
    Decimal Step(int direction) const {
        uint64_t least = 1;
        for (int i = 1; i < Digits; ++i) least *= 10;
        Decimal next = *this;
        next.Mantissa += uint64_t(int64_t(direction));
        if (next.Mantissa == least * 10) next = {least, Digits, Exponent + 1};
        if (next.Mantissa < least) next = {least * 10 - 1, Digits, Exponent - 1};
        return next;
    }
};

// The fewest significant digits that read back as `value` (positive,
// finite), the nearest such decimal if two do. A decimal of each length
// lies on either side of the value: printf gives the nearer, which reads
// back if any does, but for a power of two, whose lower neighbour is nearer
// than its upper: there the other side may read back where it does not.
inline Decimal ShortestDigits(double value) {
    for (int digits = 1;; ++digits) {
        const std::string printed = Printed("%.*e", digits - 1, value);
        const size_t e = printed.find('e');
        std::string mantissa = printed.substr(0, e);
        mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
        const Decimal nearest{std::stoull(mantissa), digits, std::atoi(printed.c_str() + e + 1)};
        const double nearestValue = ReadBack(nearest.Scientific());
        if (nearestValue == value) return nearest;
        const Decimal other = nearest.Step(nearestValue < value ? 1 : -1);
        if (ReadBack(other.Scientific()) == value) return other;
    }
}

// As std::to_chars(first, last, value): the shortest text that reads back
// as `value`, in fixed or scientific notation, whichever is shorter, fixed
// when they tie; fixed notation of a whole number has its exact digits.
inline std::to_chars_result ShortestToChars(char* first, char* last, double value) {
    if (value == 0 || !std::isfinite(value)) return Copied(first, last, Printed("%.*g", 0, value));
    Decimal decimal = ShortestDigits(std::fabs(value));
    while (decimal.Digits > 1 && decimal.Mantissa % 10 == 0) {
        decimal.Mantissa /= 10;
        --decimal.Digits;
    }
    const std::string digits = std::to_string(decimal.Mantissa);
    const int exponent = decimal.Exponent;

    std::string scientific = digits.substr(0, 1);
    if (digits.size() > 1) scientific += "." + digits.substr(1);
    const int magnitude = std::abs(exponent);
    scientific +=
        std::string(exponent < 0 ? "e-" : "e+") + (magnitude < 10 ? "0" : "") + std::to_string(magnitude);
    std::string fixed;
    if (exponent >= decimal.Digits - 1)
        fixed = Printed("%.*f", 0, std::fabs(value));
    else if (exponent >= 0)
        fixed = digits.substr(0, size_t(exponent) + 1) + "." + digits.substr(size_t(exponent) + 1);
    else
        fixed = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    return Copied(first, last,
                  (value < 0 ? "-" : "") + (fixed.size() <= scientific.size() ? fixed : scientific));
}

// As std::to_chars(first, last, value, std::chars_format::fixed, precision).
inline std::to_chars_result FixedToChars(char* first, char* last, double value, int precision) {
    return Copied(first, last, Printed("%.*f", precision, value));
}

// As std::from_chars(first, last, value) for a decimal number: an optional
// minus sign, digits with an optional point, an optional exponent. Infinity
// and nan, which the project never reads, are refused.
inline std::from_chars_result DecimalFromChars(const char* first, const char* last, double& value) {
    const auto digitsFrom = [last](const char* p) {
        while (p < last && *p >= '0' && *p <= '9') ++p;
        return p;
    };
    const char* start = first < last && *first == '-' ? first + 1 : first;
    const char* end = digitsFrom(start);
    const bool integerDigits = end != start;
    if (end < last && *end == '.') {
        const char* fractionEnd = digitsFrom(end + 1);
        if (integerDigits || fractionEnd != end + 1) end = fractionEnd;
    }
    if (end == start) return {first, std::errc::invalid_argument};
    if (end < last && (*end == 'e' || *end == 'E')) {
        const char* exponent = end + 1;
        if (exponent < last && (*exponent == '+' || *exponent == '-')) ++exponent;
        if (const char* exponentEnd = digitsFrom(exponent); exponentEnd != exponent) end = exponentEnd;
    }
    // Out of range is what rounds to infinity or to zero; a subnormal is read.
    errno = 0;
    const double parsed = ReadBack(std::string(first, end));
    if (errno == ERANGE && (std::isinf(parsed) || parsed == 0)) return {end, std::errc::result_out_of_range};
    value = parsed;
    return {end, std::errc()};
}

}  // namespace portable

// libstdc++ announces floating-point to_chars and from_chars with the macro;
// libc++ 14 has neither, nor the macro.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
inline std::to_chars_result ShortestToChars(char* first, char* last, double value) {
    return std::to_chars(first, last, value);
}
inline std::to_chars_result FixedToChars(char* first, char* last, double value, int precision) {
    return std::to_chars(first, last, value, std::chars_format::fixed, precision);
}
inline std::from_chars_result DecimalFromChars(const char* first, const char* last, double& value) {
    return std::from_chars(first, last, value);
}
#else
using portable::DecimalFromChars;
using portable::FixedToChars;
using portable::ShortestToChars;
#endif

}  // namespace groupsim
