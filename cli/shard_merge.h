#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace groupsim::cli {

// Merges the --out files, or the --rounds files, of the parts of one sweep
// into the file that the whole sweep writes: its comment line, its header
// and every run's rows in run order. Writes to `out`, or only checks when it
// is null. Throws std::runtime_error naming the problem and the runs or files
// concerned when the files are not exactly the whole sweep: a run missing
// or present twice, a file of another sweep or of the other kind, a file cut
// short or with a malformed row. Reads each file once, a run at a time.
void MergeShards(const std::vector<std::string>& paths, std::ostream* out);

constexpr size_t MissingRangesPerLine = 100;

// Writes the runs of the sweep that none of the files holds, as --runs
// lists of at most MissingRangesPerLine ranges a line, in run order; nothing
// when none is missing. Knows them from the comment lines alone, so a run
// given twice or a file cut short is left for MergeShards to report. Throws
// std::runtime_error on files that cannot be read or are not of one sweep
// and one kind.
void ListMissingRuns(const std::vector<std::string>& paths, std::ostream& out);

}  // namespace groupsim::cli
