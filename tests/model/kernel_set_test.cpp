// The vector kernel set of the process: the one GROUPSIM_KERNELS asks for
// where this processor runs it, otherwise the widest it runs. The test
// binary is run once for each set (see this folder's CMakeLists.txt), so
// that the kernels' own tests below and in the other files of the binary
// cover every set.

#include "model/kernel_set.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace groupsim {
namespace {

TEST(KernelSet, TheRequestedSetRunsOrTheWidest) {
    const std::vector<KernelSet> runnable = KernelSetsOfThisProcessor();
    ASSERT_FALSE(runnable.empty());
    EXPECT_EQ(runnable.front(), KernelSet::Baseline);
    const char* requested = std::getenv("GROUPSIM_KERNELS");
    const KernelChoice& choice = ChosenKernels();
    if (requested == nullptr) {
        EXPECT_EQ(choice.Active, runnable.back());
        EXPECT_EQ(choice.Refused, "");
    } else if (choice.Refused.empty()) {
        EXPECT_EQ(KernelSetName(choice.Active), requested);
    } else {
        EXPECT_EQ(choice.Active, runnable.back());
        EXPECT_EQ(choice.Requested, requested);
        GTEST_SKIP() << choice.Refused;
    }
}

}  // namespace
}  // namespace groupsim
