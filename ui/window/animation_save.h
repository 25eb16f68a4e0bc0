#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>

#include "runs/files/output_set.h"
#include "runs/request/run_request.h"
#include "runs/request/single_run.h"
#include "ui/drawing/colours.h"
#include "ui/window/live_run.h"

namespace groupsim::ui {

// The animation of a run that the window has shown, made on a thread of its
// own while the window goes on answering: the same run made again headless
// from its request, which keeps its scenario while the window's gives way to
// another, with a generator and a
// world of its own, stepped to where the shown run stands, and so the very
// file groupsim-cli writes. The file takes its place only at Commit: a save
// cancelled, failed or dropped before leaves the target as it was and no
// temporary file behind.
class AnimationSave {
public:
    // Opens the output and starts; throws std::runtime_error naming the file
    // when it cannot be written. `run` must be over, and `request`, which
    // gives its seed, the one it was made from. Frames are in `palette`.
    AnimationSave(const LiveRun& run, runs::RunRequest request, const std::string& path,
                  PaletteName palette = PaletteName::Panel);
    // Cancels a save still going and waits for its thread.
    ~AnimationSave();
    AnimationSave(const AnimationSave&) = delete;
    AnimationSave& operator=(const AnimationSave&) = delete;

    // The share of the run made again so far, 0 to 1.
    double Progress() const;
    // Whether the file is made, or making it failed.
    bool Ended() const { return ended_; }
    // Once ended: puts the file in place, or throws std::runtime_error with what went wrong.
    void Commit();
    const std::string& Path() const { return path_; }

private:
    void Make();

    std::string path_;
    runs::RunRequest request_;
    PaletteName palette_;
    runs::RunPoint point_;  // where the shown run stands, which the run made again reaches
    int64_t agentSteps_;    // of the shown run, for the progress
    runs::OutputSet outputs_;
    runs::OutputFile* file_;

    std::atomic<bool> cancelled_ = false;
    std::atomic<int64_t> stepsMade_ = 0;
    std::atomic<bool> ended_ = false;
    std::exception_ptr failure_;  // the thread's, read once it has ended
    std::thread worker_;
};

}  // namespace groupsim::ui
