// The command line of a single run.

#include "cli/options.h"
#include "tests/fuzz/fuzz_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        // Only UsageError is caught, so any other exception escapes and the fuzzer reports it as a
        // crash.
        groupsim::cli::ParseOptions(groupsim::fuzz::Arguments(data, size));
    } catch (const groupsim::runs::UsageError& error) {
        groupsim::fuzz::CheckMessage(error.what(), size);
    }
    return 0;
}
