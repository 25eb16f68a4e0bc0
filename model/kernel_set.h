#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace groupsim {

// The hot loops (the generator's block, the bounded draws, a change's update
// of the sums) come in one form per instruction set, all giving the same
// bytes. One set is chosen for the whole process, once: the widest this
// processor runs, or the one GROUPSIM_KERNELS names (baseline, avx2, avx512)
// so that tests and benchmarks can compare them. Off x86-64 only the
// baseline exists: the code as the compiler builds it for its target.
enum class KernelSet { Baseline, Avx2, Avx512 };

struct KernelChoice {
    KernelSet Active = KernelSet::Baseline;
    // GROUPSIM_KERNELS as the environment holds it: any bytes, any length.
    std::string Requested;
    // Why it was not followed, or empty: words to follow the value in a
    // message, which quotes the value as front ends quote every other.
    std::string Refused;
};

// Read once, at the first call.
const KernelChoice& ChosenKernels();

std::string_view KernelSetName(KernelSet set);

// The sets this processor can run, narrowest first.
std::vector<KernelSet> KernelSetsOfThisProcessor();

// The entry point of the chosen set among one kernel's three.
template <class Kernel>
Kernel ForChosenKernels(Kernel baseline, Kernel avx2, Kernel avx512) {
    switch (ChosenKernels().Active) {
        case KernelSet::Avx512:
            return avx512;
        case KernelSet::Avx2:
            return avx2;
        case KernelSet::Baseline:
            break;
    }
    return baseline;
}

}  // namespace groupsim

// The attributes that compile a kernel's entry point for a wider set. The
// body is written once, as an always-inlined function that each entry point
// calls, so that the compiler vectorises it for that set's registers. Off
// x86-64 the entry points are the baseline code again, and never chosen.
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#define GROUPSIM_HAS_VECTOR_KERNELS 1
#define GROUPSIM_AVX2_KERNEL [[gnu::target("avx2,bmi2,popcnt")]]
#if defined(__clang__)
#define GROUPSIM_AVX512_KERNEL \
    [[gnu::target("avx512f,avx512vl,avx512bw,avx512dq,avx2,bmi2,popcnt"), clang::min_vector_width(512)]]
#else
#define GROUPSIM_AVX512_KERNEL \
    [[gnu::target("avx512f,avx512vl,avx512bw,avx512dq,avx2,bmi2,popcnt,prefer-vector-width=512")]]
#endif
#else
#define GROUPSIM_HAS_VECTOR_KERNELS 0
#define GROUPSIM_AVX2_KERNEL
#define GROUPSIM_AVX512_KERNEL
#endif
#define GROUPSIM_KERNEL_BODY [[gnu::always_inline]] inline
