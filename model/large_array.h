#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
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

// A table of a large world whose entries start as all-zero bytes, for the
// tables that a set-up writes entry by entry: an empty cell is all zeros,
// and the system's fresh pages are zero already, so that a table of whole
// huge pages is mapped afresh at each Reset and nothing writes zeros over it
// before the set-up writes what it holds. Smaller tables, and every table
// where the system has no such pages, come zeroed from the usual heap.
template <class T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    ZeroedArray() = default;
    explicit ZeroedArray(size_t n) { Reset(n); }
    ZeroedArray(const ZeroedArray& other) : data_(Allocate(other.size_)), size_(other.size_) {
        if (size_ != 0) std::memcpy(data_, other.data_, size_ * sizeof(T));
    }
    ZeroedArray(ZeroedArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    ZeroedArray& operator=(ZeroedArray other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    ~ZeroedArray() { Release(data_, size_); }

    // n entries, each all-zero bytes, in place of the table's present ones,
    // which are given back first so that the two are never held at once.
    void Reset(size_t n) {
        Release(std::exchange(data_, nullptr), std::exchange(size_, 0));
        data_ = Allocate(n);
        size_ = n;
    }

    size_t size() const { return size_; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](size_t k) { return data_[k]; }
    const T& operator[](size_t k) const { return data_[k]; }

    friend bool operator==(const ZeroedArray& a, const ZeroedArray& b) {
        if (a.size_ != b.size_) return false;
        for (size_t k = 0; k < a.size_; ++k)
            if (!(a.data_[k] == b.data_[k])) return false;
        return true;
    }

private:
    using Pages = LargeArrayAllocator<T>;

    static T* Allocate(size_t n) {
        if (n == 0) return nullptr;
#if defined(MADV_HUGEPAGE)
        if (const size_t bytes = n * sizeof(T); Pages::OnHugePages(bytes))
            return static_cast<T*>(MapHugePages(Pages::WholePages(bytes)));
#endif
        void* table = std::calloc(n, sizeof(T));
        if (table == nullptr) throw std::bad_alloc();
        return static_cast<T*>(table);
    }

    static void Release(T* table, [[maybe_unused]] size_t n) {
        if (table == nullptr) return;
#if defined(MADV_HUGEPAGE)
        if (Pages::OnHugePages(n * sizeof(T))) {
            munmap(table, Pages::WholePages(n * sizeof(T)));
            return;
        }
#endif
        std::free(table);
    }

#if defined(MADV_HUGEPAGE)
    // `length` bytes of fresh pages, a whole number of huge pages aligned to
    // one: mapped a huge page longer, and the ends beyond the aligned part
    // given back.
    static void* MapHugePages(size_t length) {
        constexpr size_t huge = Pages::HugePageBytes;
        void* mapped =
            mmap(nullptr, length + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        char* const start = static_cast<char*>(mapped);
        const size_t lead = (huge - reinterpret_cast<uintptr_t>(start) % huge) % huge;
        char* const aligned = start + lead;
        if (lead > 0) munmap(start, lead);
        munmap(aligned + length, huge - lead);
        // Only a hint: refused, the table is the same on ordinary pages.
        madvise(aligned, length, MADV_HUGEPAGE);
        return aligned;
    }
#endif

    T* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace groupsim
