#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runs/sweep_options.h"

namespace groupsim::runs {

// The longest first line of a sweep's files: what the sweep may write there
// and what its readers (--resume, merge) accept, one bound for both. The
// line carries a plan's whole text, escaped for a shell, so it is twice the
// largest plan.
inline constexpr size_t LongestSweepComment = 128 << 20;
// The longest row: a few hundred bytes and a scenario's name.
inline constexpr size_t LongestSweepRow = 1 << 20;

// The first line of the sweep's files, SweepCommentStart and
// SweepCommentText, with its line end. Throws UsageError when it would be
// longer than LongestSweepComment, which the files' readers would refuse.
std::string SweepCommentLine(const SweepOptions& options, uint32_t seed, const std::string& version);

}  // namespace groupsim::runs
