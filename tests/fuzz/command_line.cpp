// The command line of a single run.

#include "fuzz_arguments.h"
#include "options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        groupsim::cli::ParseOptions(groupsim::fuzz::Arguments(data, size));
    } catch (const groupsim::runs::UsageError& error) {
        groupsim::fuzz::CheckMessage(error.what(), size);
    }
    return 0;
}
