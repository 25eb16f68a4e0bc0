// The block-made Mersenne Twister against the standard library's, and the
// bounded draws on top of it against Lemire's method over std::mt19937.

#include "model/random_generator.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model/mersenne_twister.h"

namespace groupsim {
namespace {

// Compares `count` outputs, stopping at the first difference.
void ExpectSameOutputs(MersenneTwister& blocks, std::mt19937& standard, int count) {
    for (int k = 0; k < count; ++k) {
        const uint32_t expected = standard();
        const uint32_t actual = blocks();
        if (actual != expected) {
            ADD_FAILURE() << "output " << k << ": " << actual << " instead of " << expected;
            return;
        }
    }
}

TEST(MersenneTwister, GivesTheStandardSequence) {
    for (uint32_t seed : {5489u, 0u, 1u, 0x80000000u, 4294967295u, 2718281828u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        MersenneTwister blocks(seed);
        std::mt19937 standard(seed);
        ExpectSameOutputs(blocks, standard, 1'000'000);
    }
    MersenneTwister unseeded;
    std::mt19937 standard;
    ExpectSameOutputs(unseeded, standard, 1000);
}

// Reseeding restarts the sequence wherever the block stands: at its start,
// part way through, on its last output.
TEST(MersenneTwister, ReseedingRestartsTheStandardSequence) {
    MersenneTwister blocks(7);
    for (int used : {0, 1, 623, 624, 1000, 1247, 5000}) {
        SCOPED_TRACE("after " + std::to_string(used) + " outputs");
        for (int k = 0; k < used; ++k) blocks();
        const uint32_t seed = 1000u + uint32_t(used);
        blocks.Seed(seed);
        std::mt19937 standard(seed);
        ExpectSameOutputs(blocks, standard, 2000);
    }
}

// Lemire's method as the generator had it over std::mt19937.
uint32_t LemireDraw(std::mt19937& engine, uint32_t n) {
    uint64_t m = uint64_t(engine()) * n;
    if (uint32_t(m) < n) {
        const uint32_t threshold = uint32_t(-n) % n;
        while (uint32_t(m) < threshold) m = uint64_t(engine()) * n;
    }
    return uint32_t(m >> 32);
}

// Bounds whose draws are rejected now and then (2500, 100), about half the
// time (2^31 + 1), never (powers of two, 1) or almost always taken.
TEST(RandomGenerator, DrawsLemiresNumbersAndCountsCalls) {
    const uint32_t bounds[] = {1, 2, 3, 100, 2500, 1u << 20, (1u << 31) + 1, 0xfffffffeu, 0xffffffffu};
    for (uint32_t n : bounds) {
        SCOPED_TRACE("n = " + std::to_string(n));
        RandomGenerator random(42);
        std::mt19937 standard(42);
        const int calls = 20'000;
        int differences = 0;
        for (int k = 0; k < calls; ++k) differences += random.Random(n) != LemireDraw(standard, n);
        EXPECT_EQ(differences, 0);
        EXPECT_EQ(random.DrawCount(), uint64_t(calls));
        EXPECT_EQ(random.Random(1u << 31), LemireDraw(standard, 1u << 31)) << "the outputs used";
    }
}

// The shuffle's draws in bulk: the numbers and the count of that many single
// calls, across block boundaries and rejections, between single calls.
TEST(RandomGenerator, BulkDrawsAreSingleDraws) {
    for (uint32_t n : {2500u, 7u, (1u << 31) + 1}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        RandomGenerator bulk(3), single(3);
        for (size_t length : {1u, 623u, 5000u, 0u, 1250u}) {
            std::vector<uint32_t> draws(length);
            bulk.Random(n, draws);
            int differences = 0;
            for (uint32_t draw : draws) differences += draw != single.Random(n);
            EXPECT_EQ(differences, 0) << length << " draws";
            EXPECT_EQ(bulk.Random(n + 1), single.Random(n + 1));
            EXPECT_EQ(bulk.DrawCount(), single.DrawCount());
        }
    }
}

// Part way through a block, a reseed with the fixed seed starts over.
TEST(RandomGenerator, ReseedRestartsAFixedSeed) {
    RandomGenerator random(9);
    std::mt19937 standard(9);
    const uint32_t first = random.Random(1000000);
    EXPECT_EQ(first, LemireDraw(standard, 1000000));
    for (int k = 0; k < 700; ++k) random.Random(10);
    random.Reseed();
    EXPECT_EQ(random.Random(1000000), first);
}

}  // namespace
}  // namespace groupsim
