// The command line of a sweep, and the plan it makes.

#include "fuzz_arguments.h"
#include "selection_options.h"
#include "sweep.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace groupsim::cli;
    try {
        const SweepOptions options = ParseSweepOptions(groupsim::fuzz::Arguments(data, size));
        const SweepPlan plan(options, 1);
        // The first and last runs of the plan and of the shard stay in range.
        RunNumbers numbers = ShardRunNumbers(plan.Size(), options.ShardIndex, options.ShardCount);
        if (const auto first = numbers.Next()) {
            plan.Run(*first);
            if (*first != options.ShardIndex) std::abort();
        }
        plan.Run(plan.Size() - 1);
        ReproducingSweepArguments(options, 1);
    } catch (const UsageError& error) {
        groupsim::fuzz::CheckMessage(error.what());
    }
    return 0;
}
