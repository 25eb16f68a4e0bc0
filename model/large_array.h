#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

namespace groupsim {

// Allocates the tables of a large world, which a run reads at random, on the
// system's huge pages where it has them (Linux's transparent huge pages): a
// million cells' tables span some ten thousand ordinary pages, more than the
// processor's address cache holds, so that nearly every read of a cell far
// from the last one walked the page tables (BENCHMARKS.md, "Huge pages, the
// threshold, and the floor measured"). Small tables, and every table where
// the system has no such pages, come from the usual heap.
template <class T>
struct LargeArrayAllocator {
    using value_type = T;
    static constexpr size_t HugePageBytes = size_t(2) << 20;
#if defined(MADV_HUGEPAGE)
    static constexpr bool SystemHasHugePages = true;
#else
    static constexpr bool SystemHasHugePages = false;
#endif

    LargeArrayAllocator() = default;
    template <class U>
    LargeArrayAllocator(const LargeArrayAllocator<U>&) {}

    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        if (!OnHugePages(bytes)) return static_cast<T*>(::operator new(bytes));
        const size_t pages = WholePages(bytes);
        void* table = std::aligned_alloc(HugePageBytes, pages);
        if (table == nullptr) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
        // Only a hint: refused, the table is the same on ordinary pages.
        madvise(table, pages, MADV_HUGEPAGE);
#endif
        return static_cast<T*>(table);
    }

    void deallocate(T* table, size_t n) {
        if (OnHugePages(n * sizeof(T)))
            std::free(table);
        else
            ::operator delete(table);
    }

    template <class U>
    friend bool operator==(const LargeArrayAllocator&, const LargeArrayAllocator<U>&) {
        return true;
    }

    // Whether a table of `bytes` is given whole huge pages.
    static bool OnHugePages(size_t bytes) { return SystemHasHugePages && bytes >= HugePageBytes; }
    static size_t WholePages(size_t bytes) {
        return (bytes + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
    }
};

template <class T>
using LargeArray = std::vector<T, LargeArrayAllocator<T>>;

}  // namespace groupsim
