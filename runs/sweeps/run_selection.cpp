/*
 * Turns the shard or list of a command into a set of run numbers that can be counted, or asked for
 * its next member, without being spelled out. While ranges_ is empty the shard's index and count
 * decide, and the default of shard 0 of 1 selects every run; otherwise the sorted, separate ranges
 * decide. UINT64_MAX stands for no further number, and the iterator cuts it down to its end so
 * that a loop stops there.
 */
#include "runs/sweeps/run_selection.h"

#include <algorithm>
#include <charconv>

#include "runs/options/quoted.h"
#include "runs/options/usage_error.h"

namespace groupsim::runs {
namespace {

// from_chars takes no sign or leading space for an unsigned value and reports a number beyond 64
// bits as an error. The test of `end` refuses what is left over, as in 17x.
uint64_t ParseRunNumber(std::string_view text, const std::string& list) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw UsageError("--runs: " + Quoted(list) +
                         " is not a list of run numbers and ranges such as 17,40-45");
    return value;
}

RunRange ParseRunRange(std::string_view item, const std::string& list) {
    // Only the first dash splits, so 1-2-3 becomes 1 and 2-3, and the second is refused as a
    // number.
    const size_t dash = item.find('-');
    if (dash == std::string_view::npos) {
        const uint64_t number = ParseRunNumber(item, list);
        return {number, number};
    }
    const RunRange range{ParseRunNumber(item.substr(0, dash), list),
                         ParseRunNumber(item.substr(dash + 1), list)};
    if (range.First > range.Last) throw UsageError("--runs: the range " + Quoted(item) + " runs backwards");
    return range;
}

}  // namespace

std::string RunRangesText(const std::vector<RunRange>& ranges) {
    std::string text;
    for (const RunRange& range : ranges) {
        if (!text.empty()) text += ',';
        text += std::to_string(range.First);
        if (range.Last != range.First) text += '-' + std::to_string(range.Last);
    }
    return text;
}

// `count` is a divisor in NextFrom and CountBelow, so it must be at least 1, and `index` must be
// below it for the two to agree.
RunSelection RunSelection::Shard(uint64_t index, uint64_t count) {
    RunSelection selection;
    selection.shardIndex_ = index;
    selection.shardCount_ = count;
    return selection;
}

RunSelection RunSelection::Listed(const std::string& list) {
    std::vector<RunRange> ranges;
    for (size_t start = 0;;) {
        const size_t comma = list.find(',', start);
        // At the last item `comma` is npos and the length is huge; substr cuts it to the end of
        // the list. An empty list or a trailing comma gives an empty item, which ParseRunNumber
        // refuses.
        ranges.push_back(ParseRunRange(std::string_view(list).substr(start, comma - start), list));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::sort(ranges.begin(), ranges.end(), [](RunRange a, RunRange b) { return a.First < b.First; });
    // Ranges that meet become one, so that a selection has a single way to be written.
    RunSelection selection;
    for (const RunRange& range : ranges) {
        std::vector<RunRange>& kept = selection.ranges_;
        // Sorted by First, a range can only overlap what is kept if it overlaps the last one kept.
        if (!kept.empty() && range.First <= kept.back().Last)
            throw UsageError("--runs: run " + std::to_string(range.First) + " is listed twice");
        // 46-50,40-45 becomes 40-50 here. The subtraction cannot wrap: a First of 0 with a range
        // already kept was refused above.
        if (!kept.empty() && range.First - 1 == kept.back().Last)
            kept.back().Last = range.Last;
        else
            kept.push_back(range);
    }
    return selection;
}

uint64_t RunSelection::NextFrom(uint64_t from) const {
    if (ranges_.empty()) {
        // The distance to the next number of the shard, 0 if `from` is one. For shard 1/3 from 5
        // it is (1 + 3 - 2) % 3 = 2, which gives 7.
        const uint64_t ahead = (shardIndex_ + shardCount_ - from % shardCount_) % shardCount_;
        return ahead > UINT64_MAX - from ? UINT64_MAX : from + ahead;
    }
    // The ranges are sorted and separate, so the first that ends at or after `from` holds the
    // answer: `from` itself if inside, else the range's First.
    const auto range = std::lower_bound(ranges_.begin(), ranges_.end(), from,
                                        [](RunRange r, uint64_t number) { return r.Last < number; });
    return range == ranges_.end() ? UINT64_MAX : std::max(from, range->First);
}

uint64_t RunSelection::CountBelow(uint64_t end) const {
    // For shard 1/3 below 8 this is (8 - 1 - 1) / 3 + 1 = 3: runs 1, 4 and 7.
    if (ranges_.empty()) return end > shardIndex_ ? (end - shardIndex_ - 1) / shardCount_ + 1 : 0;
    uint64_t count = 0;
    for (const RunRange& range : ranges_)
        if (range.First < end) count += std::min(range.Last, end - 1) - range.First + 1;
    return count;
}

// A shard has no ranges, so the result is empty for it and CheckRunsInPlan lets it pass whatever
// the size of the plan.
std::vector<RunRange> RunSelection::ListedFrom(uint64_t end) const {
    std::vector<RunRange> beyond;
    for (const RunRange& range : ranges_)
        if (range.Last >= end) beyond.push_back({std::max(range.First, end), range.Last});
    return beyond;
}

std::string RunSelection::Arguments() const {
    if (!ranges_.empty()) return "--runs " + RunRangesText(ranges_);
    if (shardCount_ > 1) return "--shard " + std::to_string(shardIndex_) + "/" + std::to_string(shardCount_);
    return "";
}

void CheckRunsInPlan(const RunSelection& runs, uint64_t planSize) {
    const std::vector<RunRange> beyond = runs.ListedFrom(planSize);
    if (!beyond.empty())
        throw UsageError("--runs: " + RunRangesText(beyond) + " not in this sweep, whose last run is " +
                         std::to_string(planSize - 1));
}

// Clamping to `end` makes an iterator that finds no number equal to end().
RunSelection::Numbers::Iterator::Iterator(const RunSelection& selection, uint64_t number, uint64_t end)
    : selection_(&selection), number_(std::min(number, end)), end_(end) {}

RunSelection::Numbers::Iterator& RunSelection::Numbers::Iterator::operator++() {
    number_ = std::min(selection_->NextFrom(number_ + 1), end_);
    return *this;
}

}  // namespace groupsim::runs
