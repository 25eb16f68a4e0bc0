#include "random_generator.h"

#include <chrono>

namespace groupsim {

void RandomGenerator::Reseed() { engine_.seed(fixedSeed_ ? *fixedSeed_ : ClockSeed()); }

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
