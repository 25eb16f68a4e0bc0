#include "ui/window/live_run.h"

#include <algorithm>
#include <chrono>

namespace groupsim::ui {
namespace {

// Long enough that the event loop's turn between slices costs little, short
// enough that input waits for no more than one slice.
constexpr auto SliceTime = std::chrono::milliseconds(5);

}  // namespace

LiveRun::LiveRun(const WorldParams& params, uint32_t seed, Display& screen, DisplaySpeed speed)
    : screen_(screen), speed_(speed) {
    run_ = std::make_unique<runs::SingleRun>(
        params, seed,
        runs::SingleRun::Records{.Metrics = true, .Chart = true, .Watcher = this, .Screen = this});
    slices_.setInterval(0);
    QObject::connect(&slices_, &QTimer::timeout, [this] { RunSlice(); });
    slices_.start();
}

LiveRun::~LiveRun() = default;

void LiveRun::Pause() {
    if (state_ != State::Running) return;
    CatchUp();
    Enter(State::Paused);
}

void LiveRun::Resume() {
    if (state_ != State::Paused) return;
    pauseAtRoundEnd_ = false;
    Enter(State::Running);
}

void LiveRun::StepRound() {
    if (Over()) return;
    pauseAtRoundEnd_ = true;
    Enter(State::Running);
}

void LiveRun::Stop() {
    if (Over()) return;
    run_->Stop();
    CatchUp();
    Enter(State::Stopped);
}

void LiveRun::SetSpeed(DisplaySpeed speed) {
    speed_ = speed;
    CatchUp();
}

void LiveRun::RunSlice() {
    const auto end = std::chrono::steady_clock::now() + SliceTime;
    while (state_ == State::Running) {
        roundClosed_ = false;
        const bool goesOn = run_->StepAgent();
        ++agentSteps_;
        if (!goesOn) {
            CatchUp();
            Enter(State::Done);
        } else if (roundClosed_ && pauseAtRoundEnd_) {
            pauseAtRoundEnd_ = false;
            Pause();
        } else if (std::chrono::steady_clock::now() >= end) {
            return;
        }
    }
}

void LiveRun::Enter(State state) {
    state_ = state;
    if (state == State::Running)
        slices_.start();
    else
        slices_.stop();
    if (OnStateChanged) OnStateChanged();
}

void LiveRun::CatchUp() {
    if (mapBehind_) {
        screen_.ClearMap();
        screen_.DrawMap();
        mapBehind_ = false;
    }
    const int position = std::min(run_->State().Position, run_->CurrentWorld().Population);
    if (position > 0) screen_.ShowPosition(position);
}

void LiveRun::DrawCell(int X, int Y) {
    if (Shows(DisplaySpeed::AgentByAgent))
        screen_.DrawCell(X, Y);
    else
        mapBehind_ = true;
}

// A phase's new world is shown at every speed: it is drawn once a phase.
void LiveRun::ClearMap() { screen_.ClearMap(); }

void LiveRun::DrawMap() {
    screen_.DrawMap();
    mapBehind_ = false;
}

void LiveRun::DrawChartFrame() { screen_.DrawChartFrame(); }

void LiveRun::DrawChartRound(int round) { screen_.DrawChartRound(round); }

void LiveRun::ShowRound(int n) { screen_.ShowRound(n); }

void LiveRun::ShowPosition(int n) {
    if (Shows(DisplaySpeed::AgentByAgent)) screen_.ShowPosition(n);
}

void LiveRun::AppendLog(std::string_view text) {
    lastLogLine_ = text;
    screen_.AppendLog(text);
}

void LiveRun::RoundFinished(const RunState&, const World&) {
    roundClosed_ = true;
    if (speed_ == DisplaySpeed::RoundByRound) CatchUp();
}

}  // namespace groupsim::ui
