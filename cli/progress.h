#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace groupsim::cli {

// Whether a meter belongs on standard error: where a person looks, on a
// terminal, unless the command's own output goes to standard output and that
// is the same terminal, whose lines the meter would tear.
bool MeterWanted(bool writesStandardOutput);

// "runs done of total, runs per second, time left" on one line of standard
// error, rewritten in place; silent unless `shown`.
class Progress {
public:
    Progress(uint64_t total, bool shown);
    void Advance();
    void Finish();

private:
    void Show();

    uint64_t total_;
    uint64_t done_ = 0;
    bool enabled_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastShown_;
};

}  // namespace groupsim::cli
