#pragma once

#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/display.h"
#include "model/parameters.h"
#include "model/run_driver.h"
#include "runs/single_run.h"

namespace groupsim::ui {

// How much of a run the window shows while it goes. What the run does never
// depends on it: only which display operations reach the screen.
enum class DisplaySpeed {
    AgentByAgent,  // every step on the screen before the next begins
    RoundByRound,  // the map, the chart, the boxes and the log after each round
    AtTheEnd,      // the map as a phase starts and when the run pauses or ends; the rest as they come
};

// A run that the window shows while it goes, without holding the window up:
// it is carried out a slice at a time from the event loop, so that between
// two slices the window answers the window system and takes input. It can
// be paused, stepped a round at a time and stopped after any agent.
class LiveRun : private Display, private RunObserver {
public:
    enum class State { Running, Paused, Stopped, Done };

    // Starts the run at once; `screen` shows it. Whatever the display
    // speed, pauses and steps, the run's log, counts and world are those of
    // the same run made headless.
    LiveRun(const WorldParams& params, uint32_t seed, Display& screen, DisplaySpeed speed);
    ~LiveRun() override;
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    void Pause();
    void Resume();
    // Runs to the end of the round going on (or of the next), then pauses.
    void StepRound();
    // Ends the run after the agent last visited; the log says where.
    void Stop();
    // Shows the run as it stands, then goes on at the new speed.
    void SetSpeed(DisplaySpeed speed);

    State CurrentState() const { return state_; }
    bool Over() const { return state_ == State::Stopped || state_ == State::Done; }
    DisplaySpeed Speed() const { return speed_; }
    const runs::SingleRun& Run() const { return *run_; }
    // Agents visited so far: the same run stepped as often stands where this one does.
    int64_t AgentSteps() const { return agentSteps_; }
    // The log's last line, which says where a stopped run stopped.
    const std::string& StopLine() const { return lastLogLine_; }

    // Called whenever the state changes, after the screen shows it.
    std::function<void()> OnStateChanged;

private:
    // Visits agents until the slice's time is up, the run pauses or it ends.
    void RunSlice();
    void Enter(State state);
    // Puts on the screen what the speed has kept from it: the whole map and the position.
    void CatchUp();
    bool Shows(DisplaySpeed finest) const { return speed_ <= finest; }

    // The run's display operations, passed on to the screen as the speed allows.
    void DrawCell(int X, int Y) override;
    void ClearMap() override;
    void DrawMap() override;
    void DrawChartFrame() override;
    void DrawChartRound(int round) override;
    void ShowRound(int n) override;
    void ShowPosition(int n) override;
    void AppendLog(std::string_view text) override;
    void RoundFinished(const RunState& run, const World& world) override;

    Display& screen_;
    DisplaySpeed speed_;
    State state_ = State::Running;
    bool pauseAtRoundEnd_ = false;
    bool roundClosed_ = false;  // by the agent just visited
    bool mapBehind_ = false;    // the screen's map is older than the world
    int64_t agentSteps_ = 0;
    std::string lastLogLine_;
    QTimer slices_;
    std::unique_ptr<runs::SingleRun> run_;
};

}  // namespace groupsim::ui
