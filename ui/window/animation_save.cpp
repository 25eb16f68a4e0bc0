#include "ui/window/animation_save.h"

#include <algorithm>

#include "runs/animation_output.h"
#include "runs/single_run.h"

namespace groupsim::ui {

AnimationSave::AnimationSave(const LiveRun& run, const WorldParams& params, uint32_t seed,
                             const std::string& path)
    : path_(path),
      params_(params),
      seed_(seed),
      stopped_(run.CurrentState() == LiveRun::State::Stopped),
      agentSteps_(run.AgentSteps()) {
    // The window's scenario may give way to another while the save goes on.
    if (params.OwnScenario) {
        scenario_ = *params.OwnScenario;
        params_.OwnScenario = &*scenario_;
        outputs_.AddInput("--scenario", scenario_->Path);
    }
    file_ = &outputs_.Add("--animation", path);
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
        runs::AnimationOutput animation(*file_, GroupsimDefaultFrameDelayMs);
        runs::SingleRun again(params_, seed_, {.Watcher = &animation});
        // A done run is made to its end, a stopped one to the agent it stopped after, and stopped there.
        for (int64_t step = 0; stopped_ ? step < agentSteps_ : !again.Ended(); ++step) {
            if (cancelled_) return;
            again.StepAgent();
            stepsMade_ = step + 1;
        }
        if (stopped_) again.Stop();
        animation.Finish();
        file_->Finish();
    } catch (...) {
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
