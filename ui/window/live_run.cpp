/*
 * Steps a simulation on a worker thread and replays its display operations on the window's thread.
 * The run calls the display methods on the worker; these pack what is to be drawn into steps,
 * which Send() queues under the mutex, waking the window's thread through an eventfd.
 * ShowWaitingSteps() takes them out in order, and Show() applies them to the shown copy of the
 * world before calling the screen. Pause, resume, step, stop and speed requests travel the other
 * way as flags that the worker looks at between agents. The worker's last step is its final state,
 * on which it is joined.
 */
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

}  // namespace

LiveRun::LiveRun(const WorldParams& params, uint32_t seed, Display& screen, DisplaySpeed speed)
    : screen_(screen), speed_(speed) {
    run_ = std::make_unique<runs::SingleRun>(
        params, seed,
        runs::SingleRun::Records{.Metrics = true, .Chart = true, .Watcher = this, .Screen = this});
    // Non-blocking, so that a read finding the counter at zero returns instead of holding up the
    // window's thread.
    stepsWaitingFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stepsWaitingFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    stepsWaiting_ = std::make_unique<QSocketNotifier>(stepsWaitingFd_, QSocketNotifier::Read);
    QObject::connect(stepsWaiting_.get(), &QSocketNotifier::activated, &windowSide_, [this] {
        eventfd_t count;
        // Reading sets the counter back to zero; left unread, the descriptor would stay readable
        // and the notifier would fire again and again.
        eventfd_read(stepsWaitingFd_, &count);
        ShowWaitingSteps();
    });
    // Started last, because Work() uses the run and the descriptor set up above.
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
    // Stored before the catch-up is asked for, so the worker catches up with the new speed already
    // in force.
    speed_ = speed;
    {
        const std::lock_guard lock(mutex_);
        catchUpWanted_ = true;
    }
    wake_.notify_all();
}

void LiveRun::Work() {
    while (WaitWhilePaused()) {
        roundClosed_ = false;
        // The display methods and RoundFinished() are called back from in here, on this thread;
        // roundClosed_ is therefore cleared before it and read after it.
        const bool goesOn = run_->StepAgent();
        ++agentSteps_;
        if (!goesOn) {
            CatchUp();
            SendState(State::Done);
            return;
        }
        if (roundClosed_) {
            const std::lock_guard lock(mutex_);
            // The end of the round turns a round step into an ordinary pause, which
            // WaitWhilePaused() carries out before the next agent.
            if (pauseAtRoundEnd_) {
                pauseAtRoundEnd_ = false;
                pauseWanted_ = true;
            }
        }
    }
    bool stop = false;
    {
        const std::lock_guard lock(mutex_);
        // WaitWhilePaused() returns false for a stop and for an abandoned run alike; the latter
        // ends here with nothing more sent.
        stop = stopWanted_ && !abandoned_;
    }
    if (!stop) return;
    run_->Stop();
    CatchUp();
    // Must be the last thing sent, because the window's thread joins this one when it shows it.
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
        Send(Step(ScreenStep::Kind::ClearMap));
        DrawMap();
    }
    // Held to the population, so a position of 101 among 100 agents is shown as 100; position 0 is
    // not shown.
    const int position = std::min(run_->State().Position, run_->CurrentWorld().Population);
    if (position > 0) Send(Step(ScreenStep::Kind::ShowPosition, position));
}

LiveRun::ScreenStep LiveRun::Step(ScreenStep::Kind what, int number) const {
    const World& world = run_->CurrentWorld();
    // The counts are copied here, on the run's thread, so the window's thread never reads the
    // run's world while it is changing.
    ScreenStep step{};
    step.What = what;
    step.Number = number;
    step.GroupCount = world.GroupCount;
    step.Population = world.Population;
    return step;
}

void LiveRun::SendState(State state) { Send(Step(ScreenStep::Kind::Enter, int(state))); }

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
            // Tested for equality, so the worker is woken as the queue shrinks from 17 to 16 and
            // not at every step taken.
            room = steps_.size() == RoomAgain;
        }
        if (room) wake_.notify_all();
        // Drawn without the lock, so the worker can go on queueing meanwhile.
        Show(step);
        if (step.What == ScreenStep::Kind::Enter && Over()) return;
        if (std::chrono::steady_clock::now() >= end) break;
    }
    // Time is up with steps perhaps left over. showingPosted_ stays true, so the worker writes no
    // second wake-up while this queued call waits behind the window's other events.
    QMetaObject::invokeMethod(
        &windowSide_, [this] { ShowWaitingSteps(); }, Qt::QueuedConnection);
}

// On the window's thread: the world shown takes what the step read of the run's, then the screen shows it.
void LiveRun::Show(const ScreenStep& step) {
    shown_.GroupCount = uint8_t(step.GroupCount);
    shown_.Population = step.Population;
    using Kind = ScreenStep::Kind;
    switch (step.What) {
        case Kind::DrawCell:
            // The cell comes with the step, since the run may have changed it again by now.
            shown_.Grid[step.X][step.Y] = step.Cell;
            screen_.DrawCell(step.X, step.Y);
            break;
        case Kind::ClearMap:
            screen_.ClearMap();
            break;
        case Kind::DrawMap:
            shown_.Grid = *step.Grid;
            screen_.DrawMap();
            break;
        case Kind::DrawChartFrame:
            screen_.DrawChartFrame();
            break;
        case Kind::DrawChartRound:
            shown_.GroupStats = *step.Counts;
            screen_.DrawChartRound(step.Number);
            break;
        case Kind::ShowRound:
            screen_.ShowRound(step.Number);
            break;
        case Kind::ShowPosition:
            screen_.ShowPosition(step.Number);
            break;
        case Kind::AppendLog:
            lastLogLine_ = step.Text;
            screen_.AppendLog(step.Text);
            break;
        case Kind::Enter:
            state_ = State(step.Number);
            // The run's thread ends after sending its last state.
            if (Over()) worker_.join();
            // Called after the join, so a handler that finds the run over can read Run() with no
            // other thread at work on it.
            if (OnStateChanged) OnStateChanged();
            break;
    }
}

void LiveRun::DrawCell(int X, int Y) {
    if (!Shows(DisplaySpeed::AgentByAgent)) {
        // The cell is left out, not lost: CatchUp() later sends the whole grid.
        mapBehind_ = true;
        return;
    }
    ScreenStep step = Step(ScreenStep::Kind::DrawCell);
    step.X = X;
    step.Y = Y;
    step.Cell = run_->CurrentWorld().Grid[X][Y];
    Send(std::move(step));
}

// A phase's new world is shown at every speed: it is drawn once a phase.
void LiveRun::ClearMap() { Send(Step(ScreenStep::Kind::ClearMap)); }

void LiveRun::DrawMap() {
    ScreenStep step = Step(ScreenStep::Kind::DrawMap);
    step.Grid = std::make_shared<const CellGrid>(run_->CurrentWorld().Grid);
    Send(std::move(step));
    // The full grid holds the cells left out so far, so nothing is owed to the screen.
    mapBehind_ = false;
}

void LiveRun::DrawChartFrame() { Send(Step(ScreenStep::Kind::DrawChartFrame)); }

void LiveRun::DrawChartRound(int round) {
    ScreenStep step = Step(ScreenStep::Kind::DrawChartRound, round);
    step.Counts = std::make_shared<const decltype(World::GroupStats)>(run_->CurrentWorld().GroupStats);
    Send(std::move(step));
}

void LiveRun::ShowRound(int n) { Send(Step(ScreenStep::Kind::ShowRound, n)); }

void LiveRun::ShowPosition(int n) {
    if (Shows(DisplaySpeed::AgentByAgent)) Send(Step(ScreenStep::Kind::ShowPosition, n));
}

void LiveRun::AppendLog(std::string_view text) {
    ScreenStep step = Step(ScreenStep::Kind::AppendLog);
    step.Text = text;
    Send(std::move(step));
}

void LiveRun::RoundFinished(const RunState&, const World&) {
    // Work() reads this after the agent's step to see whether a round step is complete.
    roundClosed_ = true;
    if (speed_ == DisplaySpeed::RoundByRound) CatchUp();
}

}  // namespace groupsim::ui
