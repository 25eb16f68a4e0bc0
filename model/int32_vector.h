#pragma once

#include <cstdint>

namespace groupsim {

// Width 32-bit integers as one vector of the compiler's (4, 8 or 16 of
// them), for loops written once that each target and kernel set compiles
// for its own registers. (An alias template cannot carry the attribute, so
// each width is spelt out.)
template <int Width>
struct Int32VectorOf;
template <>
struct Int32VectorOf<4> {
    using Type = int32_t __attribute__((vector_size(4 * sizeof(int32_t))));
};
template <>
struct Int32VectorOf<8> {
    using Type = int32_t __attribute__((vector_size(8 * sizeof(int32_t))));
};
template <>
struct Int32VectorOf<16> {
    using Type = int32_t __attribute__((vector_size(16 * sizeof(int32_t))));
};
template <int Width>
using Int32Vector = typename Int32VectorOf<Width>::Type;

}  // namespace groupsim
