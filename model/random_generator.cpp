#include "model/random_generator.h"

#include <algorithm>
#include <chrono>

#include "model/kernel_set.h"

namespace groupsim {

void RandomGenerator::Reseed() { engine_.Seed(fixedSeed_ ? *fixedSeed_ : ClockSeed()); }

namespace {

// to[k] := the high word of outputs[k] * n, for k < count. Returns whether
// any low word lies below the threshold.
GROUPSIM_KERNEL_BODY bool HighWords(const uint32_t* outputs, size_t count, uint32_t n, uint32_t threshold,
                                    uint32_t* to) {
    uint32_t rejected = 0;
    for (size_t k = 0; k < count; ++k) {
        const uint64_t m = uint64_t(outputs[k]) * n;
        to[k] = uint32_t(m >> 32);
        rejected |= uint32_t(uint32_t(m) < threshold);
    }
    return rejected != 0;
}

using HighWordsKernel = bool (*)(const uint32_t*, size_t, uint32_t, uint32_t, uint32_t*);

bool HighWordsBaseline(const uint32_t* outputs, size_t count, uint32_t n, uint32_t threshold, uint32_t* to) {
    return HighWords(outputs, count, n, threshold, to);
}
GROUPSIM_AVX2_KERNEL bool HighWordsAvx2(const uint32_t* outputs, size_t count, uint32_t n, uint32_t threshold,
                                        uint32_t* to) {
    return HighWords(outputs, count, n, threshold, to);
}
GROUPSIM_AVX512_KERNEL bool HighWordsAvx512(const uint32_t* outputs, size_t count, uint32_t n,
                                            uint32_t threshold, uint32_t* to) {
    return HighWords(outputs, count, n, threshold, to);
}

}  // namespace

void RandomGenerator::Random(uint32_t n, std::span<uint32_t> draws) {
    drawCount_ += draws.size();
    // Lemire's method takes an output exactly when the low word of its product
    // with n is at least 2^32 mod n, and otherwise moves on to the next: a
    // filter over the block, with the bound worked out once. Rejections are
    // rare (for n = 2500, one output in 1.9 million), so a run of outputs is
    // mapped in one vectorised loop, and filtered one by one only when that
    // loop met a rejection. No more outputs are read than draws remain.
    static const HighWordsKernel highWords =
        ForChosenKernels(HighWordsBaseline, HighWordsAvx2, HighWordsAvx512);
    const uint32_t threshold = uint32_t(-n) % n;
    size_t drawn = 0;
    while (drawn < draws.size()) {
        const std::span<const uint32_t> block = engine_.Pending();
        const std::span<const uint32_t> outputs = block.first(std::min(block.size(), draws.size() - drawn));
        if (!highWords(outputs.data(), outputs.size(), n, threshold, &draws[drawn])) {
            drawn += outputs.size();
        } else {
            for (uint32_t output : outputs) {
                const uint64_t m = uint64_t(output) * n;
                draws[drawn] = uint32_t(m >> 32);
                drawn += uint32_t(m) >= threshold;
            }
        }
        engine_.Take(outputs.size());
    }
}

uint32_t ClockSeed() {
    const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
    // Fold the nanoseconds so that seeds taken in quick succession differ in
    // their high bits too (splitmix64 finaliser).
    uint64_t z = static_cast<uint64_t>(ticks) + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<uint32_t>(z ^ (z >> 31));
}

}  // namespace groupsim
