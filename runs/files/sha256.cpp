/*
 * Computes the SHA-256 digest of data held wholly in memory and returns it as lowercase hex.
 * Sha256Hex runs the full 64-byte blocks straight from the input through CompressBlock, then one
 * or two padded blocks from a local buffer. The eight-word state carries the result from block to
 * block, so blocks must go in input order.
 */
#include "runs/files/sha256.h"

#include <array>
#include <bit>
#include <cstdint>

namespace groupsim::runs {
namespace {

// Indexed by round number, so the order matters as much as the values.
constexpr std::array<uint32_t, 64> RoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

using State = std::array<uint32_t, 8>;

// Reads exactly 64 bytes from `block` and updates `state` in place; additions wrap modulo 2^32, as
// the algorithm requires.
void CompressBlock(State& state, const uint8_t* block) {
    std::array<uint32_t, 64> w;
    // Words are big-endian whatever the host: bytes 61 62 63 80 give 0x61626380.
    for (size_t t = 0; t < 16; ++t)
        w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 |
               uint32_t(block[4 * t + 2]) << 8 | uint32_t(block[4 * t + 3]);
    // Each word needs ones up to 16 places back, so the schedule is filled in ascending order.
    for (int t = 16; t < 64; ++t) {
        const uint32_t s0 = std::rotr(w[t - 15], 7) ^ std::rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const uint32_t s1 = std::rotr(w[t - 2], 17) ^ std::rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    auto [a, b, c, d, e, f, g, h] = state;
    for (int t = 0; t < 64; ++t) {
        const uint32_t t1 = h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) +
                            ((e & f) ^ (~e & g)) + RoundConstants[t] + w[t];
        const uint32_t t2 =
            (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // Assigned from h down to a so that each variable takes its neighbour's old value; e must
        // read d before d is overwritten.
        h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    const State added = {a, b, c, d, e, f, g, h};
    for (size_t i = 0; i < state.size(); ++i) state[i] += added[i];
}

}  // namespace

std::string Sha256Hex(std::string_view data) {
    State state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // For 130 bytes, `whole` is 128 and 2 bytes are left for the tail; empty input skips the loop.
    size_t whole = data.size() - data.size() % 64;
    for (size_t offset = 0; offset < whole; offset += 64)
        CompressBlock(state, reinterpret_cast<const uint8_t*>(data.data()) + offset);
    // The rest, a one bit, zeros, and the length in bits as a big-endian 64-bit number.
    std::array<uint8_t, 128> tail{};
    const size_t rest = data.size() - whole;
    for (size_t i = 0; i < rest; ++i) tail[i] = uint8_t(data[whole + i]);
    tail[rest] = 0x80;
    // The 9 is the 0x80 byte plus the 8 length bytes: a rest of 55 fills one block exactly, 56
    // needs a second.
    const size_t tailSize = rest + 9 <= 64 ? 64 : 128;
    const uint64_t bits = uint64_t(data.size()) * 8;
    // The lowest byte goes last: 3 input bytes are 24 bits, so tail[63] is 0x18.
    for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = uint8_t(bits >> (8 * i));
    for (size_t offset = 0; offset < tailSize; offset += 64) CompressBlock(state, tail.data() + offset);

    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    // High digit first, with leading zeros kept, so the result has 64 characters.
    for (uint32_t word : state)
        for (int shift = 28; shift >= 0; shift -= 4) hex += Digits[(word >> shift) & 0xf];
    return hex;
}

}  // namespace groupsim::runs
