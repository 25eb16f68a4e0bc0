#pragma once

// Extended: the 64-bit-significand type in which the model forms its scores.
// Scores are compared exactly, so every operation on it must round as the x87
// unit does. Where long double is that type it is used as it is; elsewhere, or
// with GROUPSIM_SOFT_EXTENDED, the integer-only SoftExtended takes its place.

#if GROUPSIM_SOFT_EXTENDED

#include "model/soft_extended.h"

namespace groupsim {
using Extended = SoftExtended;
}  // namespace groupsim

#else

#include <cmath>
#include <cstdint>
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64,
              "long double has no 64-bit significand here: build with GROUPSIM_SOFT_EXTENDED=ON");

namespace groupsim {

using Extended = long double;

inline Extended Sqrt(Extended x) { return std::sqrt(x); }
inline Extended Ldexp(Extended x, int exponent) { return std::ldexp(x, exponent); }
inline int64_t Llround(Extended x) { return std::llround(x); }

}  // namespace groupsim

#endif
