#pragma once

#include <bit>
#include <cassert>
#include <concepts>
#include <cstdint>
#include <utility>

#include "model/portable.h"

#ifndef __SIZEOF_INT128__
#error "SoftExtended needs unsigned __int128 (GCC or Clang on a 64-bit target)"
#endif

namespace groupsim {

// A binary floating-point number with a 64-bit significand in integer
// arithmetic alone: every operation rounds to nearest, ties to even, at 64
// bits, as the x87 unit does at extended precision, so the same operations
// give the same values on any processor. Converting to double rounds once
// more, at 53 bits, as storing an x87 result to a double does.
//
// It holds zero and finite values of magnitude 2^-1022 up to below 2^1024,
// the normal range of double, and asserts that every result stays there: in
// that range the x87 type never meets its own limits, so no result differs
// from the x87 one. No infinities, NaNs or subnormals.
class SoftExtended {
public:
    constexpr SoftExtended() = default;
    SoftExtended(double d);  // exact
    template <std::integral Int>
    SoftExtended(Int i);  // exact
    explicit operator double() const;

    friend SoftExtended operator+(SoftExtended a, SoftExtended b);
    friend SoftExtended operator-(SoftExtended a, SoftExtended b) {
        b.negative_ = !b.negative_;
        return a + b;
    }
    friend SoftExtended operator*(SoftExtended a, SoftExtended b);
    friend SoftExtended operator/(SoftExtended a, SoftExtended b);
    friend SoftExtended Sqrt(SoftExtended x);
    // x * 2^exponent, exact.
    friend SoftExtended Ldexp(SoftExtended x, int exponent);
    // The nearest integer, halfway cases away from zero, as std::llround.
    friend int64_t Llround(SoftExtended x);
    friend bool operator==(SoftExtended a, SoftExtended b) {
        if (a.significand_ == 0 || b.significand_ == 0) return a.significand_ == b.significand_;
        return a.significand_ == b.significand_ && a.exponent_ == b.exponent_ && a.negative_ == b.negative_;
    }

private:
    using Wide = unsigned __int128;
    static constexpr uint64_t Top = uint64_t(1) << 63;
    // Exponents of the significand's lowest bit that keep |value| within [2^-1022, 2^1024).
    static constexpr int MinExponent = -1022 - 63;
    static constexpr int MaxExponent = 1024 - 64;

    SoftExtended(bool negative, uint64_t significand, int exponent)
        : significand_(significand), exponent_(exponent), negative_(negative) {
        assert(exponent >= MinExponent && exponent <= MaxExponent);
    }
    static SoftExtended Rounded(bool negative, Wide value, int exponent);
    // 1 where `kept`, with the bits below it `dropped` whose halfway value is
    // `half`, rounds up to nearest even; else 0. Which way a result rounds is
    // as good as random, so this takes no branch.
    static uint64_t RoundingIncrement(uint64_t kept, uint64_t dropped, uint64_t half) {
        return uint64_t(dropped > half) | (uint64_t(dropped == half) & kept & 1);
    }

    // The value is (-1)^negative_ * significand_ * 2^exponent_ with the
    // significand's top bit set, or zero with significand_ 0 and exponent_ 0.
    uint64_t significand_ = 0;
    int32_t exponent_ = 0;
    bool negative_ = false;
};

inline SoftExtended::SoftExtended(double d) {
    const uint64_t bits = BitCast<uint64_t>(d);
    const int biased = int(bits >> 52 & 0x7ff);
    negative_ = bits >> 63;
    if (biased == 0) {
        assert(d == 0);
        return;
    }
    assert(biased != 0x7ff);
    significand_ = bits << 11 | Top;
    exponent_ = biased - 1075 - 11;
}

template <std::integral Int>
SoftExtended::SoftExtended(Int i) {
    if (i == 0) return;
    negative_ = i < 0;
    const uint64_t magnitude = negative_ ? 0 - uint64_t(i) : uint64_t(i);
    const int lead = std::countl_zero(magnitude);
    significand_ = magnitude << lead;
    exponent_ = -lead;
}

inline SoftExtended::operator double() const {
    if (significand_ == 0) return negative_ ? -0.0 : 0.0;
    uint64_t kept = significand_ >> 11;
    int exponent = exponent_ + 11;
    kept += RoundingIncrement(kept, significand_ & 0x7ff, 0x400);
    if (kept == uint64_t(1) << 53) {
        kept >>= 1;
        ++exponent;
    }
    const int biased = exponent + 1075;
    assert(biased >= 1 && biased <= 2046);
    return BitCast<double>(uint64_t(negative_) << 63 | uint64_t(biased) << 52 |
                           (kept & ((uint64_t(1) << 52) - 1)));
}

// value * 2^exponent rounded to 64 bits; value is not zero.
inline SoftExtended SoftExtended::Rounded(bool negative, Wide value, int exponent) {
    const uint64_t high = uint64_t(value >> 64);
    const int lead = high ? std::countl_zero(high) : 64 + std::countl_zero(uint64_t(value));
    value <<= lead;
    uint64_t significand = uint64_t(value >> 64);
    const uint64_t rest = uint64_t(value);
    exponent += 64 - lead;
    significand += RoundingIncrement(significand, rest, Top);
    if (significand == 0) {
        significand = Top;
        ++exponent;
    }
    return SoftExtended(negative, significand, exponent);
}

// The larger exponent's significand sits at bit 126 of a 128-bit integer and
// the other is shifted below it. Bits shifted out past bit 0 only matter as
// "something was there", so they are folded into bit 0, which lies far below
// the rounding point even after a one-bit cancellation; when the exponents
// differ by at most one nothing is shifted out and the difference is exact.
inline SoftExtended operator+(SoftExtended a, SoftExtended b) {
    using Wide = SoftExtended::Wide;
    if (b.significand_ == 0) {
        if (a.significand_ == 0) a.negative_ = a.negative_ && b.negative_;
        return a;
    }
    if (a.significand_ == 0) return b;
    if (a.exponent_ < b.exponent_) std::swap(a, b);
    const unsigned shift = unsigned(a.exponent_ - b.exponent_);
    // b is below a quarter of a's last place, and of half of it below a power
    // of two: the result rounds back to a.
    if (shift > 65) return a;
    const Wide large = Wide(a.significand_) << 63;
    // Only shifts past 63 push bits of b out: its lowest shift - 63.
    const uint64_t lost = b.significand_ & ((uint64_t(1) << (shift > 63 ? shift - 63 : 0)) - 1);
    const Wide small = (Wide(b.significand_) << 63 >> shift) | Wide(lost != 0);
    bool negative = a.negative_;
    Wide result;
    if (a.negative_ == b.negative_) {
        result = large + small;
    } else if (large >= small) {
        result = large - small;
    } else {
        result = small - large;  // equal exponents, b the larger
        negative = !negative;
    }
    if (result == 0) return SoftExtended();
    return SoftExtended::Rounded(negative, result, a.exponent_ - 63);
}

}  // namespace groupsim
