/*
 * Shows a meter on standard error that overwrites itself with a carriage return. Advance counts a
 * run and redraws at intervals, while Finish draws the final state and ends the line.
 */
#include "cli/progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

namespace groupsim::cli {

using Clock = std::chrono::steady_clock;

bool MeterWanted(bool writesStandardOutput) {
    if (!isatty(STDERR_FILENO)) return false;
    if (!writesStandardOutput) return true;
    struct stat out, err;
    if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return true;
    // One terminal opened twice agrees in all three fields; a difference in one means the output
    // goes elsewhere.
    return out.st_dev != err.st_dev || out.st_ino != err.st_ino || out.st_rdev != err.st_rdev;
}

Progress::Progress(uint64_t total, bool shown)
    : total_(total), enabled_(shown), start_(Clock::now()), lastShown_(start_) {}

void Progress::Advance() {
    ++done_;
    // A few updates a second are enough for the eye and cost nothing.
    if (enabled_ && Clock::now() - lastShown_ >= std::chrono::milliseconds(200)) Show();
}

void Progress::Finish() {
    if (!enabled_) return;
    Show();
    std::fputc('\n', stderr);
}

void Progress::Show() {
    lastShown_ = Clock::now();
    const double seconds = std::chrono::duration<double>(lastShown_ - start_).count();
    const double rate = seconds > 0 ? double(done_) / seconds : 0.0;
    // With 30 of 120 runs done in 10 s the rate is 3, leaving 30 s, shown as 0:30. The subtraction
    // is unsigned, so done_ must not pass total_.
    const long left = rate > 0 ? std::lround(double(total_ - done_) / rate) : 0;
    std::fprintf(stderr, "\r%llu of %llu runs, %.1f runs/s, %ld:%02ld left  ", (unsigned long long)done_,
                 (unsigned long long)total_, rate, left / 60, left % 60);
    std::fflush(stderr);
}

}  // namespace groupsim::cli
