#include "model/soft_extended.h"

#include <cmath>
#include <limits>

namespace groupsim {

SoftExtended operator*(SoftExtended a, SoftExtended b) {
    const bool negative = a.negative_ != b.negative_;
    if (a.significand_ == 0 || b.significand_ == 0) return SoftExtended(negative, 0, 0);
    const SoftExtended::Wide product = SoftExtended::Wide(a.significand_) * b.significand_;
    return SoftExtended::Rounded(negative, product, a.exponent_ + b.exponent_);
}

// Two long divisions give a quotient of at least 126 bits; a non-zero final
// remainder is folded into its lowest bit, far below the rounding point.
SoftExtended operator/(SoftExtended a, SoftExtended b) {
    using Wide = SoftExtended::Wide;
    assert(b.significand_ != 0);
    const bool negative = a.negative_ != b.negative_;
    if (a.significand_ == 0) return SoftExtended(negative, 0, 0);
    const Wide numerator = Wide(a.significand_) << 63;
    const uint64_t high = uint64_t(numerator / b.significand_);
    const Wide remainder = (numerator % b.significand_) << 64;
    const uint64_t low = uint64_t(remainder / b.significand_);
    const bool inexact = remainder % b.significand_ != 0;
    const Wide quotient = Wide(high) << 64 | low | Wide(inexact);
    return SoftExtended::Rounded(negative, quotient, a.exponent_ - b.exponent_ - 127);
}

namespace {

// floor(sqrt(n)) for n in [2^126, 2^128): a double estimate, off by some
// 2^11, one Newton step from above, then exact correction.
uint64_t IntegerSqrt(unsigned __int128 n) {
    using Wide = unsigned __int128;
    constexpr uint64_t Largest = std::numeric_limits<uint64_t>::max();
    const double estimate = std::sqrt(double(n));
    uint64_t r = estimate >= 0x1p64 ? Largest : uint64_t(estimate);
    const Wide step = (Wide(r) + n / r) / 2;
    r = step > Largest ? Largest : uint64_t(step);
    while (Wide(r) * r > n) --r;
    while (r < Largest && Wide(r + 1) * (r + 1) <= n) ++r;
    return r;
}

}  // namespace

// With the significand shifted to 127 or 128 bits so that the exponent is
// even, its integer square root has exactly 64 bits; the remainder tells
// whether the true root lies above the halfway point (it never lies on it).
SoftExtended Sqrt(SoftExtended x) {
    using Wide = SoftExtended::Wide;
    if (x.significand_ == 0) return x;
    assert(!x.negative_);
    const int shift = (x.exponent_ - 63) % 2 == 0 ? 63 : 64;
    const Wide n = Wide(x.significand_) << shift;
    const uint64_t root = IntegerSqrt(n);
    const Wide remainder = n - Wide(root) * root;
    // Two more bits for Rounded: the half bit and whether anything lies below it.
    const Wide value = Wide(root) << 2 | Wide(remainder > root) << 1 | Wide(remainder != 0);
    return SoftExtended::Rounded(false, value, (x.exponent_ - shift) / 2 - 2);
}

SoftExtended Ldexp(SoftExtended x, int exponent) {
    if (x.significand_ == 0) return x;
    return SoftExtended(x.negative_, x.significand_, x.exponent_ + exponent);
}

int64_t Llround(SoftExtended x) {
    using Wide = SoftExtended::Wide;
    if (x.significand_ == 0) return 0;
    assert(x.exponent_ < 0);  // else |x| >= 2^63
    const int shift = -x.exponent_;
    if (shift > 64) return 0;  // |x| < 1/2
    const Wide magnitude = (Wide(x.significand_) + (Wide(1) << (shift - 1))) >> shift;
    assert(magnitude <= uint64_t(std::numeric_limits<int64_t>::max()));
    return x.negative_ ? -int64_t(magnitude) : int64_t(magnitude);
}

}  // namespace groupsim
