#include "model/large_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

namespace groupsim {
namespace {

// Growing through the huge-page size moves the table from the usual heap to
// whole pages and back: each block must be given back the way it was taken
// (the sanitizers' builds report a mismatch), and the contents must survive.
TEST(LargeArray, KeepsItsContentsAcrossTheHugePageSize) {
    constexpr size_t Entries = 3 * LargeArrayAllocator<int32_t>::HugePageBytes / sizeof(int32_t) + 7;
    LargeArray<int32_t> table;
    for (size_t k = 0; k < Entries; ++k) table.push_back(int32_t(k * 2654435761u));
    LargeArray<int32_t> copy = table;
    copy.resize(5);
    copy.shrink_to_fit();
    for (size_t k = 0; k < Entries; k += 4099) ASSERT_EQ(table[k], int32_t(k * 2654435761u)) << k;
    EXPECT_EQ(copy[4], table[4]);
}

// Below and beyond the huge-page size: a Reset table is all zeros whatever
// it held, and a copy is equal and apart.
TEST(ZeroedArray, ResetsToZerosAndCopiesApart) {
    constexpr size_t Huge = LargeArrayAllocator<int32_t>::HugePageBytes / sizeof(int32_t);
    const size_t sizes[] = {1, 1000, 1000, Huge, 3 * Huge + 7, 3 * Huge + 7, 2 * Huge + 1};
    ZeroedArray<int32_t> table;
    for (size_t n : sizes) {
        SCOPED_TRACE(n);
        table.Reset(n);
        ASSERT_EQ(table.size(), n);
        for (size_t k = 0; k < n; ++k) ASSERT_EQ(table[k], 0) << k;
        for (size_t k = 0; k < n; ++k) table[k] = int32_t(k * 2654435761u) | 1;
        ZeroedArray<int32_t> copy = table;
        EXPECT_TRUE(copy == table);
        copy[n - 1] = 0;
        EXPECT_FALSE(copy == table);
        EXPECT_EQ(table[n - 1], int32_t((n - 1) * 2654435761u) | 1);
        const ZeroedArray<int32_t> moved = std::move(copy);
        EXPECT_EQ(moved.size(), n);
        EXPECT_EQ(moved[n - 1], 0);
    }
}

#if defined(__linux__) && defined(MADV_HUGEPAGE)
// "always" or "madvise" in brackets when the kernel gives huge pages to the
// tables that ask for them.
bool SystemGivesHugePages() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(setting, modes);
    return modes.find("[always]") != std::string::npos || modes.find("[madvise]") != std::string::npos;
}

// The kilobytes on huge pages of the mapping that holds `address`, or -1
// where /proc/self/smaps shows no such mapping.
long HugePageKilobytesAround(const void* address) {
    std::ifstream maps("/proc/self/smaps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(maps, line);) {
        unsigned long first = 0, last = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &first, &last) == 2 && line.find(':') > line.find(' '))
            inside = first <= at && at < last;
        else if (inside && line.rfind("AnonHugePages:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    }
    return -1;
}

TEST(LargeArray, LiesOnHugePagesWhereTheSystemHasThem) {
#if defined(GROUPSIM_TESTS_UNDER_EMULATOR)
    GTEST_SKIP() << "an emulator of another processor keeps the memory advice to itself";
#endif
    if (!SystemGivesHugePages()) GTEST_SKIP() << "this kernel gives no transparent huge pages";
    LargeArray<int32_t> table(4 * LargeArrayAllocator<int32_t>::HugePageBytes / sizeof(int32_t), 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table.data()) % LargeArrayAllocator<int32_t>::HugePageBytes, 0u);
    const long kilobytes = HugePageKilobytesAround(table.data());
    ASSERT_GE(kilobytes, 0) << "no mapping of the table in /proc/self/smaps";
    EXPECT_GT(kilobytes, 0);

    ZeroedArray<int32_t> zeroed(4 * LargeArrayAllocator<int32_t>::HugePageBytes / sizeof(int32_t));
    for (size_t k = 0; k < zeroed.size(); k += 1024) zeroed[k] = 1;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(zeroed.data()) % LargeArrayAllocator<int32_t>::HugePageBytes, 0u);
    EXPECT_GT(HugePageKilobytesAround(zeroed.data()), 0);
}
#endif

}  // namespace
}  // namespace groupsim
