// The reader of plans (the files of sweep --plan), on any text, and the
// sweep that a plan it accepts makes.

#include <cstdlib>
#include <string>

#include "runs/options/usage_error.h"
#include "runs/sweeps/sweep.h"
#include "runs/sweeps/sweep_design.h"
#include "tests/fuzz/fuzz_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace groupsim::runs;
    try {
        SweepOptions options = DefaultSweepOptions();
        options.Design = ParseDesign("fuzz.csv", std::string(reinterpret_cast<const char*>(data), size));
        CheckDesign(options);
        const SweepPlan plan(options, 1);
        // Every row is a run setting, and the first and last runs are made of them.
        if (options.Design->Rows.empty() || plan.Size() != options.Design->Rows.size()) std::abort();
        plan.Run(0);
        plan.Run(plan.Size() - 1);
        plan.GroupColumns();
        // The files' first line keeps the whole plan, on that one line.
        const std::string comment = SweepCommentText(options, 1, "0");
        if (comment.find_first_of("\r\n") != std::string::npos) std::abort();
    } catch (const UsageError& error) {
        groupsim::fuzz::CheckMessage(error.what(), size);
    }
    return 0;
}
