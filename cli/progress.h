#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace groupsim::cli {

// "runs done of total, runs per second, time left" on one line of standard
// error, rewritten in place; silent when standard error is not a terminal,
// or is the terminal of standard output.
class Progress {
public:
    explicit Progress(uint64_t total);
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
