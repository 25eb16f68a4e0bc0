#include "cli/shard_merge.h"

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <queue>
#include <stdexcept>
#include <tuple>

#include "cli/shell_words.h"
#include "cli/sweep_file.h"
#include "runs/options/quoted.h"
#include "runs/sweeps/run_selection.h"

namespace groupsim::cli {
using namespace runs;
namespace {

using SweepFiles = std::vector<std::unique_ptr<SweepFile>>;

// A sweep split over many array tasks leaves many files, all open at once.
void RaiseOpenFileLimit(size_t files) {
    rlimit limit{};
    const rlim_t wanted = files + 16;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted) return;
    limit.rlim_cur = std::min(limit.rlim_max, wanted);
    setrlimit(RLIMIT_NOFILE, &limit);
}

// The runs that the files' selections give, in increasing order, each with
// the file that holds it: a k-way merge over the selections. A run that two
// files give comes twice.
class RunSchedule {
public:
    RunSchedule(const SweepFiles& files, uint64_t planSize) : files_(files), end_(planSize) {
        for (size_t file = 0; file < files.size(); ++file) Push(files[file]->Runs().NextFrom(0), file);
    }

    bool Next(uint64_t& number, size_t& file) {
        if (heap_.empty()) return false;
        std::tie(number, file) = heap_.top();
        heap_.pop();
        Push(files_[file]->Runs().NextFrom(number + 1), file);
        return true;
    }

private:
    using Entry = std::pair<uint64_t, size_t>;

    void Push(uint64_t number, size_t file) {
        if (number < end_) heap_.emplace(number, file);
    }

    const SweepFiles& files_;
    uint64_t end_;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap_;
};

// Run numbers gathered in increasing order for a message that fits one
// line: every range as --runs takes them while they are short, else how many
// runs there are and the first ranges.
class RunList {
public:
    bool Empty() const { return count_ == 0; }
    bool Complete() const { return !truncated_; }

    void Add(RunRange range) {
        if (count_ > 0 && range.First <= last_) return;  // listed already
        if (!truncated_ && !ranges_.empty() && range.First == ranges_.back().Last + 1)
            ranges_.back().Last = range.Last;
        else if (!truncated_ && RunRangesText(ranges_).size() < ShownLength)
            ranges_.push_back(range);
        else
            truncated_ = true;
        count_ += range.Last - range.First + 1;
        last_ = range.Last;
    }

    // "runs 2,5,8", or "320 runs (0,3,6,...)".
    std::string Text() const {
        if (truncated_) return std::to_string(count_) + " runs (" + RunRangesText(ranges_) + ",...)";
        return (count_ == 1 ? "run " : "runs ") + RunRangesText(ranges_);
    }

private:
    static constexpr size_t ShownLength = 30;
    std::vector<RunRange> ranges_;
    uint64_t count_ = 0;
    uint64_t last_ = 0;
    bool truncated_ = false;
};

const char* KindOption(SweepFileKind kind) {
    return kind == SweepFileKind::Runs     ? "--out"
           : kind == SweepFileKind::Rounds ? "--rounds"
                                           : "--round-metrics";
}

// The first option whose value differs, e.g. `--seed "6", not "5"`.
std::string FirstDifference(const std::string& arguments, const std::string& others) {
    const auto words = SplitShellWords(arguments), otherWords = SplitShellWords(others);
    for (size_t i = 0; i + 1 < words.size() && i + 1 < otherWords.size(); i += 2)
        if (words[i] != otherWords[i] || words[i + 1] != otherWords[i + 1])
            return words[i] + " " + Quoted(words[i + 1]) + ", not " + otherWords[i] + " " +
                   Quoted(otherWords[i + 1]);
    return arguments;
}

void CheckOneSweepOneKind(const SweepFiles& files) {
    const SweepFile& first = *files.front();
    const std::string sweep = first.WholeSweepArguments();
    for (const auto& file : files) {
        const std::string arguments = file->WholeSweepArguments();
        if (arguments != sweep)
            throw std::runtime_error(Quoted(file->Path()) + " is from another sweep than " +
                                     Quoted(first.Path()) + " (" + FirstDifference(arguments, sweep) + ")");
        if (file->Kind() != first.Kind())
            throw std::runtime_error(Quoted(first.Path()) + " is a " + KindOption(first.Kind()) +
                                     " file but " + Quoted(file->Path()) + " a " + KindOption(file->Kind()) +
                                     " file: merge each kind on its own");
    }
}

// Walks the runs that the files' selections give, in order, and reports
// each stretch of runs that none gives, and each run that a file gives again
// with the file that gave it before.
template <typename OnMissing, typename OnTwice>
void WalkRuns(const SweepFiles& files, OnMissing onMissing, OnTwice onTwice) {
    const uint64_t size = files.front()->Plan().Size();
    RunSchedule schedule(files, size);
    uint64_t expected = 0, number = 0;
    size_t file = 0, holder = 0;
    while (schedule.Next(number, file)) {
        if (number < expected) {
            onTwice(number, *files[holder], *files[file]);
            continue;
        }
        if (number > expected) onMissing(RunRange{expected, number - 1});
        expected = number + 1;
        holder = file;
    }
    if (expected < size) onMissing(RunRange{expected, size - 1});
}

// From the files' comment lines alone: every run of the sweep in exactly one file.
void CheckEveryRunOnce(const SweepFiles& files) {
    RunList missing, doubled;
    std::string doubledIn;
    WalkRuns(
        files, [&](RunRange range) { missing.Add(range); },
        [&](uint64_t number, const SweepFile& before, const SweepFile& again) {
            if (doubled.Empty()) doubledIn = Quoted(before.Path()) + " and " + Quoted(again.Path());
            doubled.Add({number, number});
        });
    if (!doubled.Empty()) throw std::runtime_error(doubled.Text() + " twice: in both " + doubledIn);
    if (!missing.Empty())
        throw std::runtime_error(
            missing.Text() + " missing: in none of the files" +
            (missing.Complete() ? "" : " (all of them: groupsim-cli merge --missing FILE...)"));
}

SweepFiles OpenSweepFiles(const std::vector<std::string>& paths) {
    RaiseOpenFileLimit(paths.size());
    SweepFiles files;
    for (const std::string& path : paths) files.push_back(std::make_unique<SweepFile>(path));
    CheckOneSweepOneKind(files);
    return files;
}

}  // namespace

void MergeShards(const std::vector<std::string>& paths, std::ostream* out) {
    const SweepFiles files = OpenSweepFiles(paths);
    CheckEveryRunOnce(files);

    const SweepFile& first = *files.front();
    if (out) *out << SweepCommentStart << first.WholeSweepArguments() << '\n' << first.Header();
    RunSchedule schedule(files, first.Plan().Size());
    uint64_t number = 0;
    size_t file = 0;
    while (schedule.Next(number, file)) files[file]->CopyRun(number, out);
    for (const auto& each : files) each->ExpectEnd();
}

void ListMissingRuns(const std::vector<std::string>& paths, std::ostream& out) {
    const SweepFiles files = OpenSweepFiles(paths);
    std::vector<RunRange> line;
    WalkRuns(
        files,
        [&](RunRange range) {
            line.push_back(range);
            if (line.size() < MissingRangesPerLine) return;
            out << RunRangesText(line) << '\n';
            line.clear();
        },
        [](uint64_t, const SweepFile&, const SweepFile&) {});
    if (!line.empty()) out << RunRangesText(line) << '\n';
}

}  // namespace groupsim::cli
