#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "model/mersenne_twister.h"

namespace groupsim {

// The model's one source of random numbers. Every reseed either takes a new
// seed from the clock or, when a fixed seed was given, restarts the same
// sequence, so that a run is reproducible from its seed.
class RandomGenerator {
public:
    explicit RandomGenerator(std::optional<uint32_t> fixedSeed = std::nullopt) : fixedSeed_(fixedSeed) {
        Reseed();
    }

    void Reseed();

    // Uniform in 0..n-1 (n >= 1), by Lemire's multiply-and-reject method:
    // unlike std::uniform_int_distribution its mapping is the same everywhere.
    uint32_t Random(uint32_t n) {
        ++drawCount_;
        return Bounded(n);
    }

    // draws[k] := Random(n) for k in order: the numbers and the count of as many calls.
    void Random(uint32_t n, std::span<uint32_t> draws);

    // Calls of Random since construction: lets tests see where numbers are drawn.
    uint64_t DrawCount() const { return drawCount_; }

private:
    uint32_t Bounded(uint32_t n) {
        uint64_t m = uint64_t(engine_()) * n;
        uint32_t low = uint32_t(m);
        if (low < n) {
            const uint32_t threshold = uint32_t(-n) % n;
            while (low < threshold) {
                m = uint64_t(engine_()) * n;
                low = uint32_t(m);
            }
        }
        return uint32_t(m >> 32);
    }

    MersenneTwister engine_;
    std::optional<uint32_t> fixedSeed_;
    uint64_t drawCount_ = 0;
};

// A 32-bit seed taken from the clock.
uint32_t ClockSeed();

}  // namespace groupsim
