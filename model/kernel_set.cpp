/*
 * Settles which instruction set's kernels the process uses. The processor is probed for each set,
 * the widest that passes becomes the default, and an environment value can replace it only by
 * naming a set that also passes. A value that cannot be followed leaves the default active and
 * yields a message instead of an error.
 */
#include "model/kernel_set.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace groupsim {
namespace {

bool ProcessorRuns(KernelSet set) {
#if GROUPSIM_HAS_VECTOR_KERNELS
    switch (set) {
        case KernelSet::Avx512:
            // The AVX-512 entry points are compiled with avx2, bmi2 and popcnt too, so those must
            // be present as well.
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
                   ProcessorRuns(KernelSet::Avx2);
        case KernelSet::Avx2:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
                   __builtin_cpu_supports("popcnt");
        case KernelSet::Baseline:
            return true;
    }
    return false;
#else
    return set == KernelSet::Baseline;
#endif
}

// Narrowest first: Choose takes the last runnable entry as the widest.
constexpr KernelSet Every[] = {KernelSet::Baseline, KernelSet::Avx2, KernelSet::Avx512};

KernelChoice Choose(const char* requested) {
    const std::vector<KernelSet> runnable = KernelSetsOfThisProcessor();
    // Baseline passes on every processor, so back() always has an element.
    KernelChoice choice{runnable.back(), requested ? requested : "", {}};
    if (choice.Requested.empty()) return choice;
    const auto named = std::find_if(std::begin(Every), std::end(Every),
                                    [&](KernelSet set) { return KernelSetName(set) == choice.Requested; });
    // Worded while Active is still the default: avx512 asked of a processor that stops at AVX2
    // gives "names a set this processor cannot run; using avx2".
    const std::string used = "; using " + std::string(KernelSetName(choice.Active));
    if (named == std::end(Every))
        choice.Refused = "is not one of baseline, avx2, avx512" + used;
    else if (!ProcessorRuns(*named))
        choice.Refused = "names a set this processor cannot run" + used;
    else
        choice.Active = *named;
    return choice;
}

}  // namespace

const KernelChoice& ChosenKernels() {
    static const KernelChoice choice = Choose(std::getenv("GROUPSIM_KERNELS"));
    return choice;
}

std::string_view KernelSetName(KernelSet set) {
    switch (set) {
        case KernelSet::Avx512:
            return "avx512";
        case KernelSet::Avx2:
            return "avx2";
        case KernelSet::Baseline:
            break;
    }
    return "baseline";
}

std::vector<KernelSet> KernelSetsOfThisProcessor() {
    std::vector<KernelSet> sets;
    std::copy_if(std::begin(Every), std::end(Every), std::back_inserter(sets), ProcessorRuns);
    return sets;
}

}  // namespace groupsim
