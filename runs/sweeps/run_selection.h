#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace groupsim::runs {

// Run numbers First to Last, both included.
struct RunRange {
    uint64_t First;
    uint64_t Last;
};

// "17,40-45": the ranges as --runs takes them.
std::string RunRangesText(const std::vector<RunRange>& ranges);

// The runs of a sweep that one command runs: every run, the shard K/N (the
// numbers that are K modulo N), or the ranges of a --runs list. It yields the
// numbers in increasing order as they are asked for, without storing them.
class RunSelection {
public:
    RunSelection() = default;  // every run
    static RunSelection Shard(uint64_t index, uint64_t count);
    // A --runs list such as "17,40-45", in any order; UsageError on a bad
    // list or a run listed twice.
    static RunSelection Listed(const std::string& list);

    bool SelectsAll() const { return shardCount_ == 1 && ranges_.empty(); }
    // The least selected number at or after `from`; UINT64_MAX when there is none.
    uint64_t NextFrom(uint64_t from) const;
    // How many numbers below `end` are selected.
    uint64_t CountBelow(uint64_t end) const;
    // The listed numbers at or above `end`: those a sweep of `end` runs does not have.
    std::vector<RunRange> ListedFrom(uint64_t end) const;
    // The options that make this selection ("--shard 1/3", "--runs 17,40-45"), empty for every run.
    std::string Arguments() const;

    // The selected numbers below `end`, in increasing order.
    class Numbers {
    public:
        class Iterator {
        public:
            uint64_t operator*() const { return number_; }
            Iterator& operator++();
            bool operator==(const Iterator& other) const { return number_ == other.number_; }

        private:
            friend class Numbers;
            Iterator(const RunSelection& selection, uint64_t number, uint64_t end);
            const RunSelection* selection_;
            uint64_t number_;
            uint64_t end_;
        };
        Iterator begin() const { return Iterator(selection_, selection_.NextFrom(0), end_); }
        Iterator end() const { return Iterator(selection_, end_, end_); }

    private:
        friend class RunSelection;
        Numbers(const RunSelection& selection, uint64_t end) : selection_(selection), end_(end) {}
        const RunSelection& selection_;
        uint64_t end_;
    };
    Numbers Below(uint64_t end) const { return Numbers(*this, end); }

private:
    uint64_t shardIndex_ = 0;
    uint64_t shardCount_ = 1;
    std::vector<RunRange> ranges_;  // a --runs list: increasing, apart from each other
};

// Refuses a --runs selection with runs beyond a sweep of `planSize` runs.
void CheckRunsInPlan(const RunSelection& runs, uint64_t planSize);

}  // namespace groupsim::runs
