#pragma once

namespace groupsim {

// Asks for the cache line that holds `address`, to read it or to write it.
// GCC 12 takes a function whose only effects are prefetches for one without
// any, and drops its calls wherever it sees its body: a helper that only
// prefetched vanished with its prefetches. The empty volatile asm is an
// effect it cannot see through, and it emits nothing.
inline void PrefetchToRead(const void* address) {
    __builtin_prefetch(address, 0);
    asm volatile("");
}
inline void PrefetchToWrite(const void* address) {
    __builtin_prefetch(address, 1);
    asm volatile("");
}

}  // namespace groupsim
