// The command line of a sweep, and the plan it makes.

#include "cli/sweep_arguments.h"
#include "runs/options/usage_error.h"
#include "runs/sweeps/sweep.h"
#include "tests/fuzz/fuzz_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace groupsim::cli;
    using namespace groupsim::runs;
    try {
        const SweepOptions options = ParseSweepOptions(groupsim::fuzz::Arguments(data, size));
        const SweepPlan plan(options, 1);
        // The first selected run (of --shard or --runs) and the last of the plan stay in range.
        RunNumbers numbers = SelectedRunNumbers(options.Runs, plan.Size());
        if (const auto first = numbers.Next()) {
            if (*first != options.Runs.NextFrom(0) || *first >= plan.Size()) std::abort();
            plan.Run(*first);
        }
        plan.Run(plan.Size() - 1);
        ReproducingSweepArguments(options, 1);
    } catch (const UsageError& error) {
        groupsim::fuzz::CheckMessage(error.what(), size);
    }
    return 0;
}
