#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "model/parameters.h"
#include "model/run_events.h"
#include "model/spatial_measures.h"
#include "model/world.h"
#include "runs/records/counts_table.h"
#include "runs/request/single_run.h"

namespace groupsim::ui {

// How much of a run the window shows while it goes. What the run does never
// depends on it: only which of its events reach the screen.
enum class DisplaySpeed {
    AgentByAgent,  // every step on the screen before the next is shown
    RoundByRound,  // the map, the chart, the boxes and the log after each round
    AtTheEnd,      // the map as a phase starts and when the run pauses or ends; the rest as they come
};

// The figures of a phase start or a round, as the run's counts and metrics tables record them.
struct RoundFigures {
    runs::CountsTable::Row Counts;
    SpatialMeasures Measures;
};

// How quickly a run goes on the screen, from the slowest (0) to as fast as
// the screen shows it (FastestPace): a wait after each agent shown agent by
// agent, and after each round shown round by round. At the end shows no wait.
struct Pace {
    std::chrono::microseconds PerAgent;
    std::chrono::microseconds PerRound;
};
inline constexpr int FastestPace = 10;
// Each step down from the fastest doubles the waits, from 1/512 of the slowest's.
Pace PaceAt(int level);

// A run that the window shows while it goes, without ever holding the window
// up: the run goes on in a thread of its own, and the events a screen shows
// reach the window's thread in order, each with what it draws (a cell's
// contents, the whole grid, the chart's counts), so that the screen shows
// every step exactly as a run on the window's thread would. The window's
// thread takes them in short batches between its events. The run can be
// paused, stepped a round at a time and stopped after any agent.
class LiveRun : private RunEvents {
public:
    enum class State { Running, Paused, Stopped, Done };

    // How a run begins: going on, or to pause once its first round is over.
    enum class Beginning { GoingOn, FirstRoundOnly };

    // Starts the run at once; `screen` shows it, drawing from ShownWorld().
    // Whatever the display speed, pace, pauses and steps, the run's log,
    // counts and world are those of the same run made headless.
    LiveRun(const WorldParams& params, uint32_t seed, RunEvents& screen, DisplaySpeed speed,
            int pace = FastestPace, Beginning beginning = Beginning::GoingOn);
    // Ends the run after the agent now deciding, without a word in the log.
    ~LiveRun() override;
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    // The run stops after the agent now deciding; the screen catches up and the state turns Paused.
    void Pause();
    void Resume();
    // Runs to the end of the round going on (or of the next), then pauses.
    void StepRound();
    // Ends the run after the agent now deciding; the log says where.
    void Stop();
    // Goes on at the new speed, the screen first brought up to where the run stands.
    void SetSpeed(DisplaySpeed speed);
    // Goes on at the pace of `level` (0 to FastestPace) from the next agent on.
    void SetPace(int level);

    // As the screen shows it: a pause or an end counts once the screen has caught up.
    State CurrentState() const { return state_; }
    bool Over() const { return state_ == State::Stopped || state_ == State::Done; }
    DisplaySpeed Speed() const { return speed_; }
    int PaceLevel() const { return pace_; }
    // The world as the screen shows it, which the window draws from.
    const World& ShownWorld() const { return shown_; }
    // The run itself, once it is over.
    const runs::SingleRun& Run() const { return *run_; }
    // Agents visited so far: the same run stepped as often stands where this one does.
    int64_t AgentSteps() const { return agentSteps_; }
    // The log's last line shown, which says where a stopped run stopped.
    const std::string& StopLine() const { return lastLogLine_; }
    // The figures of every phase start and round that the screen has heard
    // of: each is added just before the screen hears PhaseStarted or
    // RoundFinished, with the world shown holding the counts.
    const std::vector<RoundFigures>& ShownFigures() const { return shownFigures_; }

    // Called on the window's thread whenever the state changes.
    std::function<void()> OnStateChanged;

private:
    // An event on its way to the screen, with what it read of the run's
    // world: shown on the window's thread, it first brings the window's side
    // (the world shown, the last log line) up to that, then shows the event.
    struct ScreenStep {
        std::function<void(LiveRun& live)> Show;
        int GroupCount = 0, Population = 0;
    };

    // Lets the run's thread go on, to the round's end or further.
    void GoOn(bool pauseAtRoundEnd);
    // The run's thread: visits agents until the run ends, is stopped or abandoned, pausing when asked.
    void Work();
    // Waits while the run is paused, showing the pause and the catching up
    // asked for; false when the run is to stop or be abandoned.
    bool WaitWhilePaused();
    // Shows what the speed has kept from the screen: the whole map and the position.
    void CatchUp();
    // Waits as long as the pace asks after the agent just visited, less if the run is to pause or stop.
    void KeepPace();
    void Send(ScreenStep step);
    void SendState(State state);
    // The window's thread: shows the steps waiting, for a few milliseconds at a time.
    void ShowWaitingSteps();
    void Show(const ScreenStep& step);
    void Enter(State state);
    bool Shows(DisplaySpeed finest) const { return speed_ <= finest; }

    // The run's events, on the run's thread, sent on as the speed allows.
    void DrawCell(int X, int Y) override;
    void ClearMap() override;
    void DrawMap() override;
    void DrawChartFrame() override;
    void DrawChartRound(int round) override;
    void ShowRound(int n) override;
    void ShowPosition(int n) override;
    void AppendLog(std::string_view text) override;
    void PhaseStarted(const RunState& run, const World& world) override;
    void RoundFinished(const RunState& run, const World& world) override;
    // Sends the figures the tables have just recorded, then `event` with the run's state.
    void SendFigures(const RunState& run, void (RunEvents::*event)(const RunState&, const World&));
    ScreenStep Step(std::function<void(LiveRun& live)> show) const;
    // The event as the screen is to hear it, its arguments kept until then.
    template <class... Parameters, class... Arguments>
    ScreenStep Step(void (RunEvents::*event)(Parameters...), Arguments... arguments) const {
        return Step([=](LiveRun& live) { (live.screen_.*event)(arguments...); });
    }

    RunEvents& screen_;
    std::atomic<DisplaySpeed> speed_;
    std::atomic<int> pace_;
    State state_ = State::Running;            // the window's thread's
    World shown_;                             // the window's thread's
    std::string lastLogLine_;                 // the window's thread's
    std::vector<RoundFigures> shownFigures_;  // the window's thread's
    std::atomic<int64_t> agentSteps_ = 0;

    // The run's thread's own.
    std::unique_ptr<runs::SingleRun> run_;
    bool mapBehind_ = false;  // the screen's map is older than the world
    bool roundClosed_ = false;
    std::optional<std::chrono::steady_clock::time_point> paceDue_;  // when the next wait ends

    std::mutex mutex_;              // guards what follows
    std::condition_variable wake_;  // the run's thread waits here for a request or for room
    std::deque<ScreenStep> steps_;
    bool showingPosted_ = false;
    bool pauseWanted_ = false;
    bool pauseShown_ = false;  // the screen was told of the pause going on
    bool catchUpWanted_ = false;
    bool paceChanged_ = false;
    bool pauseAtRoundEnd_ = false;
    bool stopWanted_ = false;
    bool abandoned_ = false;

    QObject windowSide_;  // queued calls to the window's thread go through it, and die with it
    // The run's thread tells the window's of waiting steps through a
    // descriptor, not a queued call: the call's functor would be written on
    // one thread and read on the other behind Qt's own locks, which a
    // thread checker cannot see, while a descriptor's write and read order
    // the two threads in its eyes as in fact.
    int stepsWaitingFd_ = -1;
    std::unique_ptr<QSocketNotifier> stepsWaiting_;
    std::thread worker_;
};

}  // namespace groupsim::ui
