/*
 * Makes a finished run again on a thread of its own and writes it out as an animation. The
 * constructor opens the output and starts Make, which steps a fresh run to the point saved from
 * the shown one. Progress and Ended read atomics meanwhile; Commit joins the thread before it
 * touches failure_ or the file.
 */
#include "ui/window/animation_save.h"

#include <algorithm>
#include <utility>

#include "runs/records/animation_output.h"
#include "runs/records/run_outputs.h"

namespace groupsim::ui {

AnimationSave::AnimationSave(const LiveRun& run, runs::RunRequest request, const std::string& path,
                             PaletteName palette)
    : path_(path),
      request_(std::move(request)),
      palette_(palette),
      point_(run.Run().Point()),
      agentSteps_(run.AgentSteps()) {
    if (request_.ScenarioFile) outputs_.AddInput("--scenario", request_.ScenarioFile->Path);
    file_ = &outputs_.Add(std::string(runs::RunOutputOf(runs::RunOutputKind::Animation).Option), path);
    // Started last, since Make uses file_ from its first line.
    worker_ = std::thread([this] { Make(); });
}

AnimationSave::~AnimationSave() {
    cancelled_ = true;
    if (worker_.joinable()) worker_.join();
}

double AnimationSave::Progress() const {
    return agentSteps_ > 0 ? std::min(1.0, double(stepsMade_) / double(agentSteps_)) : 0.0;
}

void AnimationSave::Make() {
    try {
        runs::AnimationOutput animation(*file_, GroupsimDefaultFrameDelayMs, GroupsimPanelCellPixels,
                                        int(palette_));
        runs::SingleRun again(request_, {.Watcher = &animation});
        int64_t steps = 0;
        const bool made = runs::MakeAgainTo(again, point_, [this, &steps] {
            stepsMade_ = steps++;
            return !cancelled_;
        });
        if (!made) return;
        stepsMade_ = steps;
        animation.Finish();
        file_->Finish();
    } catch (...) {
        // An exception that left the thread would terminate the program, so it waits here for
        // Commit to rethrow.
        failure_ = std::current_exception();
    }
    ended_ = true;
}

void AnimationSave::Commit() {
    if (worker_.joinable()) worker_.join();
    if (failure_) std::rethrow_exception(failure_);
    file_->Commit();
}

}  // namespace groupsim::ui
