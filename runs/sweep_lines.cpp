/*
 * Puts together the comment line that opens a sweep's files and refuses one that is too long.
 */
#include "runs/sweep_lines.h"

#include "runs/usage_error.h"

namespace groupsim::runs {

std::string SweepCommentLine(const SweepOptions& options, uint32_t seed, const std::string& version) {
    std::string line = std::string(SweepCommentStart) + SweepCommentText(options, seed, version) + '\n';
    // The line end is not counted, so a comment of exactly 134217728 bytes still passes.
    if (line.size() - 1 > LongestSweepComment)
        throw UsageError(
            "the sweep's command and notes take " + std::to_string(line.size() - 1) +
            " bytes, more than the " + std::to_string(LongestSweepComment) +
            " its files' first line may hold" +
            (options.Design ? " (the plan's text, escaped, is most of them: split the plan)" : ""));
    return line;
}

}  // namespace groupsim::runs
