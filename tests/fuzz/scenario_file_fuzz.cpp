// The reader of scenario files, on any text.

#include "runs/options/scenario_file.h"
#include "runs/options/usage_error.h"
#include "tests/fuzz/fuzz_arguments.h"

// Lets a parse succeed or end in a UsageError; any other exception escapes and crashes the fuzzer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        // The size goes along, since the data need not end in NUL.
        groupsim::runs::ParseScenario({reinterpret_cast<const char*>(data), size}, "fuzz.toml");
    } catch (const groupsim::runs::UsageError& error) {
        groupsim::fuzz::CheckMessage(error.what(), size);
    }
    return 0;
}
