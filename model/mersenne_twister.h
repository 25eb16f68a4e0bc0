#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace groupsim {

// The 32-bit Mersenne Twister of the C++ standard (std::mt19937), output for
// output, made 624 outputs at a time: the next state comes from one loop the
// compiler vectorises, and the whole block is tempered at once, so that an
// output costs a load.
class MersenneTwister {
public:
    static constexpr int StateWords = 624;

    explicit MersenneTwister(uint32_t seed = 5489u) { Seed(seed); }

    // Restarts the sequence of std::mt19937(seed).
    void Seed(uint32_t seed);

    uint32_t operator()() {
        if (next_ == StateWords) Refill();
        return block_[next_++];
    }

    // The next outputs, at least one: the rest of the present block. Take(n)
    // moves past the first n of them.
    std::span<const uint32_t> Pending() {
        if (next_ == StateWords) Refill();
        return std::span(block_).subspan(size_t(next_));
    }
    void Take(size_t n) { next_ += int(n); }

private:
    void Refill();

    // words_[0..624) is the state; Refill writes the next state behind it.
    std::array<uint32_t, 2 * size_t(StateWords)> words_;
    std::array<uint32_t, StateWords> block_;
    int next_ = StateWords;
};

}  // namespace groupsim
