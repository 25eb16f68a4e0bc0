#include "ui/window/live_run.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace groupsim::ui {
namespace {

// The window's thread shows waiting steps for this long before it turns to
// its events again: input waits no longer than a frame of a 60 Hz screen,
// and the turns between cost little.
constexpr auto ShowingTime = std::chrono::milliseconds(16);

// Steps that may wait for the screen: few enough that a pause freezes the
// screen at once. The run's thread, finding no room, waits until only
// RoomAgain are left, so that the two threads take turns seldom.
constexpr size_t MostWaitingSteps = 64;
// The gap between the two limits keeps the worker from waking for each free place: stopped at 64
// waiting steps, it sleeps until 48 of them have been shown.
constexpr size_t RoomAgain = 16;

// The slowest pace: single agents can be followed, a default run of at
// least five rounds lasts minutes agent by agent, and a round shown round
// by round stays on the screen over two seconds.
constexpr Pace SlowestPace{std::chrono::milliseconds(20), std::chrono::milliseconds(2500)};

}  // namespace

Pace PaceAt(int level) {
    if (level >= FastestPace) return {};
    const int halvings = std::max(level, 0);
    return {SlowestPace.PerAgent / (1 << halvings), SlowestPace.PerRound / (1 << halvings)};
}

LiveRun::LiveRun(const WorldParams& params, uint32_t seed, RunEvents& screen, DisplaySpeed speed, int pace,
                 Beginning beginning)
    : screen_(screen), speed_(speed), pace_(pace), pauseAtRoundEnd_(beginning == Beginning::FirstRoundOnly) {
    run_ = std::make_unique<runs::SingleRun>(
        params, seed, runs::SingleRun::Records{.Metrics = true, .Chart = true, .Watcher = this});
    stepsWaitingFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stepsWaitingFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    stepsWaiting_ = std::make_unique<QSocketNotifier>(stepsWaitingFd_, QSocketNotifier::Read);
    QObject::connect(stepsWaiting_.get(), &QSocketNotifier::activated, &windowSide_, [this] {
        eventfd_t count;
        eventfd_read(stepsWaitingFd_, &count);
        ShowWaitingSteps();
    });
    worker_ = std::thread([this] { Work(); });
}

LiveRun::~LiveRun() {
    {
        const std::lock_guard lock(mutex_);
        // This flag releases the worker from both of its waits, the pause and the full queue.
        // Without it the join below could wait for ever, as this thread no longer empties the
        // queue.
        abandoned_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    // The notifier must go before the descriptor it watches is closed.
    stepsWaiting_.reset();
    close(stepsWaitingFd_);
}

void LiveRun::Pause() {
    const std::lock_guard lock(mutex_);
    // Only a request: state_ turns Paused when the worker's Enter step is shown. No wake-up is
    // needed, since a worker that is going looks at the flag before its next agent.
    if (!Over()) pauseWanted_ = true;
}

void LiveRun::Resume() {
    if (!Over()) GoOn(false);
}

void LiveRun::StepRound() {
    if (!Over()) GoOn(true);
}

void LiveRun::GoOn(bool pauseAtRoundEnd) {
    {
        const std::lock_guard lock(mutex_);
        pauseWanted_ = false;
        // Overwritten on each call, so Resume() cancels a round step still under way.
        pauseAtRoundEnd_ = pauseAtRoundEnd;
    }
    wake_.notify_all();
    if (state_ != State::Running) {
        // Set at once rather than when the worker answers, so the controls follow the click.
        state_ = State::Running;
        if (OnStateChanged) OnStateChanged();
    }
}

void LiveRun::Stop() {
    {
        const std::lock_guard lock(mutex_);
        stopWanted_ = true;
    }
    wake_.notify_all();
}

void LiveRun::SetSpeed(DisplaySpeed speed) {
    speed_ = speed;
    {
        const std::lock_guard lock(mutex_);
        catchUpWanted_ = true;
        paceChanged_ = true;
    }
    wake_.notify_all();
}

void LiveRun::SetPace(int level) {
    pace_ = level;
    {
        const std::lock_guard lock(mutex_);
        paceChanged_ = true;
    }
    wake_.notify_all();
}

void LiveRun::Work() {
    while (WaitWhilePaused()) {
        roundClosed_ = false;
        const bool goesOn = run_->StepAgent();
        ++agentSteps_;
        if (!goesOn) {
            CatchUp();
            SendState(State::Done);
            return;
        }
        if (roundClosed_) {
            const std::lock_guard lock(mutex_);
            if (pauseAtRoundEnd_) {
                pauseAtRoundEnd_ = false;
                pauseWanted_ = true;
            }
        }
        KeepPace();
    }
    bool stop = false;
    {
        const std::lock_guard lock(mutex_);
        stop = stopWanted_ && !abandoned_;
    }
    if (!stop) return;
    run_->Stop();
    CatchUp();
    SendState(State::Stopped);
}

bool LiveRun::WaitWhilePaused() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopWanted_ || abandoned_) return false;
        // Each of these shows something, without the lock, and looks again.
        if (catchUpWanted_) {
            catchUpWanted_ = false;
            // Send() locks the same mutex, which is not recursive, so the lock is let go before
            // anything is shown. Requests may change meanwhile, hence the fresh look after each
            // branch.
            lock.unlock();
            CatchUp();
        } else if (pauseWanted_ && !pauseShown_) {
            pauseShown_ = true;
            lock.unlock();
            CatchUp();
            SendState(State::Paused);
        } else if (!pauseWanted_ && pauseShown_) {
            pauseShown_ = false;
            lock.unlock();
            // Sent although GoOn() has already set Running: a Paused step still in the queue would
            // otherwise be the last state shown.
            SendState(State::Running);
        } else if (!pauseWanted_) {
            return true;
        } else {
            wake_.wait(lock);
            // wait() returns with the lock held, so the lock() below is skipped.
            continue;
        }
        lock.lock();
    }
}

void LiveRun::CatchUp() {
    if (mapBehind_) {
        Send(Step(&RunEvents::ClearMap));
        DrawMap();
    }
    const int position = std::min(run_->State().Position, run_->CurrentWorld().Population);
    if (position > 0) Send(Step(&RunEvents::ShowPosition, position));
}

void LiveRun::KeepPace() {
    const Pace pace = PaceAt(pace_);
    std::chrono::microseconds wait{0};
    if (speed_ == DisplaySpeed::AgentByAgent)
        wait = pace.PerAgent;
    else if (speed_ == DisplaySpeed::RoundByRound && roundClosed_)
        wait = pace.PerRound;
    if (wait.count() == 0) return;
    // Each wait ends a pace after the last one was due, so that waits too
    // short for the clock still add up to the pace; a run that fell behind
    // (a pause, a slow screen, a new pace) starts again from now.
    const auto now = std::chrono::steady_clock::now();
    if (!paceDue_ || *paceDue_ + wait < now) paceDue_ = now;
    *paceDue_ += wait;
    std::unique_lock lock(mutex_);
    const bool interrupted = wake_.wait_until(lock, *paceDue_, [this] {
        return stopWanted_ || abandoned_ || pauseWanted_ || paceChanged_ || catchUpWanted_;
    });
    if (interrupted) paceDue_.reset();
    paceChanged_ = false;
}

LiveRun::ScreenStep LiveRun::Step(std::function<void(LiveRun& live)> show) const {
    const World& world = run_->CurrentWorld();
    return {std::move(show), world.GroupCount, world.Population};
}

void LiveRun::SendState(State state) {
    Send(Step([state](LiveRun& live) { live.Enter(state); }));
}

void LiveRun::Send(ScreenStep step) {
    std::unique_lock lock(mutex_);
    if (steps_.size() >= MostWaitingSteps)
        wake_.wait(lock, [this] { return steps_.size() <= RoomAgain || abandoned_; });
    // An abandoned run's steps are dropped, as nobody will show them.
    if (abandoned_) return;
    steps_.push_back(std::move(step));
    // One wake-up is enough until the queue has been emptied, which is when ShowWaitingSteps()
    // clears the flag.
    if (showingPosted_) return;
    showingPosted_ = true;
    eventfd_write(stepsWaitingFd_, 1);
}

void LiveRun::ShowWaitingSteps() {
    const auto end = std::chrono::steady_clock::now() + ShowingTime;
    for (;;) {
        ScreenStep step;
        bool room = false;
        {
            const std::lock_guard lock(mutex_);
            if (steps_.empty()) {
                showingPosted_ = false;
                return;
            }
            step = std::move(steps_.front());
            steps_.pop_front();
            room = steps_.size() == RoomAgain;
        }
        if (room) wake_.notify_all();
        Show(step);
        // Only the run's last step, its end, finds the run over.
        if (Over()) return;
        if (std::chrono::steady_clock::now() >= end) break;
    }
    QMetaObject::invokeMethod(
        &windowSide_, [this] { ShowWaitingSteps(); }, Qt::QueuedConnection);
}

// On the window's thread.
void LiveRun::Show(const ScreenStep& step) {
    shown_.GroupCount = uint8_t(step.GroupCount);
    shown_.Population = step.Population;
    step.Show(*this);
}

void LiveRun::Enter(State state) {
    state_ = state;
    // The run's thread ends after sending its last state.
    if (Over()) worker_.join();
    if (OnStateChanged) OnStateChanged();
}

void LiveRun::DrawCell(int X, int Y) {
    if (!Shows(DisplaySpeed::AgentByAgent)) {
        mapBehind_ = true;
        return;
    }
    const TCell cell = run_->CurrentWorld().Grid[X][Y];
    Send(Step([X, Y, cell](LiveRun& live) {
        live.shown_.Grid[X][Y] = cell;
        live.screen_.DrawCell(X, Y);
    }));
}

// A phase's new world is shown at every speed: it is drawn once a phase.
void LiveRun::ClearMap() { Send(Step(&RunEvents::ClearMap)); }

void LiveRun::DrawMap() {
    auto grid = std::make_shared<const CellGrid>(run_->CurrentWorld().Grid);
    Send(Step([grid](LiveRun& live) {
        live.shown_.Grid = *grid;
        live.screen_.DrawMap();
    }));
    mapBehind_ = false;
}

void LiveRun::DrawChartFrame() { Send(Step(&RunEvents::DrawChartFrame)); }

void LiveRun::DrawChartRound(int round) {
    auto counts = std::make_shared<const decltype(World::GroupStats)>(run_->CurrentWorld().GroupStats);
    Send(Step([counts, round](LiveRun& live) {
        live.shown_.GroupStats = *counts;
        live.screen_.DrawChartRound(round);
    }));
}

void LiveRun::ShowRound(int n) { Send(Step(&RunEvents::ShowRound, n)); }

void LiveRun::ShowPosition(int n) {
    if (Shows(DisplaySpeed::AgentByAgent)) Send(Step(&RunEvents::ShowPosition, n));
}

void LiveRun::AppendLog(std::string_view text) {
    Send(Step([line = std::string(text)](LiveRun& live) {
        live.lastLogLine_ = line;
        live.screen_.AppendLog(line);
    }));
}

void LiveRun::PhaseStarted(const RunState& run, const World&) { SendFigures(run, &RunEvents::PhaseStarted); }

void LiveRun::RoundFinished(const RunState& run, const World&) {
    roundClosed_ = true;
    if (speed_ == DisplaySpeed::RoundByRound) CatchUp();
    SendFigures(run, &RunEvents::RoundFinished);
}

// The tables heard the event before this watcher, so their last rows are
// this event's. The state travels without the visiting order, which the
// screen has no use for and which is as long as the population.
void LiveRun::SendFigures(const RunState& run, void (RunEvents::*event)(const RunState&, const World&)) {
    RunState state;
    state.MaxRounds = run.MaxRounds;
    state.Phase = run.Phase;
    state.SearchRadius = run.SearchRadius;
    state.StopFlag = run.StopFlag;
    state.Round = run.Round;
    state.ChangeCount = run.ChangeCount;
    state.Position = run.Position;
    state.StopRules = run.StopRules;
    auto figures = std::make_shared<const RoundFigures>(
        RoundFigures{run_->Counts().Rows().back(), run_->Metrics().Rows().back().Measures});
    auto counts = std::make_shared<const decltype(World::GroupStats)>(run_->CurrentWorld().GroupStats);
    auto distances =
        std::make_shared<const decltype(World::GroupDistance)>(run_->CurrentWorld().GroupDistance);
    Send(Step([figures, counts, distances, state, event](LiveRun& live) {
        live.shown_.GroupStats = *counts;
        live.shown_.GroupDistance = *distances;
        live.shownFigures_.push_back(*figures);
        (live.screen_.*event)(state, live.shown_);
    }));
}

}  // namespace groupsim::ui
