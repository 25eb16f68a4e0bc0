#include "model/mersenne_twister.h"

#include <algorithm>

#include "model/kernel_set.h"

namespace groupsim {
namespace {

constexpr int Shift = 397;
constexpr uint32_t UpperBit = 0x80000000u;
constexpr uint32_t Twist = 0x9908b0dfu;

uint32_t Temper(uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    return y ^ (y >> 18);
}

// Word i of the next state needs words i, i + 1 and i + 397 of the sequence
// that runs on from the state into the next one. Written behind the state,
// the new words are read back 227 or 623 steps after they are written, far
// more than a vector's width, so one branch-free loop makes them all, and
// tempers each into the block of outputs on the way.
GROUPSIM_KERNEL_BODY void NextBlock(uint32_t* words, uint32_t* block) {
    for (int i = 0; i < MersenneTwister::StateWords; ++i) {
        const uint32_t y = (words[i] & UpperBit) | (words[i + 1] & ~UpperBit);
        const uint32_t next = words[i + Shift] ^ (y >> 1) ^ (-(y & 1u) & Twist);
        words[MersenneTwister::StateWords + i] = next;
        block[i] = Temper(next);
    }
    std::copy_n(words + MersenneTwister::StateWords, MersenneTwister::StateWords, words);
}

void NextBlockBaseline(uint32_t* words, uint32_t* block) { NextBlock(words, block); }
GROUPSIM_AVX2_KERNEL void NextBlockAvx2(uint32_t* words, uint32_t* block) { NextBlock(words, block); }
GROUPSIM_AVX512_KERNEL void NextBlockAvx512(uint32_t* words, uint32_t* block) { NextBlock(words, block); }

}  // namespace

void MersenneTwister::Seed(uint32_t seed) {
    words_[0] = seed;
    for (uint32_t i = 1; i < StateWords; ++i)
        words_[i] = 1812433253u * (words_[i - 1] ^ (words_[i - 1] >> 30)) + i;
    next_ = StateWords;
}

void MersenneTwister::Refill() {
    static const auto nextBlock = ForChosenKernels(NextBlockBaseline, NextBlockAvx2, NextBlockAvx512);
    nextBlock(words_.data(), block_.data());
    next_ = 0;
}

}  // namespace groupsim
