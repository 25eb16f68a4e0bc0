#pragma once

#include <string_view>
#include <type_traits>
#include <vector>

#include "model/run_state.h"
#include "model/world.h"

namespace groupsim {

// What an agent did in its step: moved to another cell, or joined another group.
struct AgentAction {
    int Agent;
    CellPos Before, After;
    int GroupBefore, GroupAfter;
};

// Agents converted to another group between rounds from outside the model:
// an intervention (RunDriver::SetGroups).
struct Intervention {
    int Group;                           // the group they were given
    std::vector<AgentAction> Converted;  // each agent whose group changed, in the order of the cells given
};

// Everything a run tells as it goes, each at a fixed moment: what a screen
// shows (the map, the chart, the boxes, the log) and what a headless run
// writes down. A listener overrides the events it hears; the rest do nothing.
class RunEvents {
public:
    virtual ~RunEvents() = default;

    virtual void DrawCell(int /*X*/, int /*Y*/) {}
    virtual void ClearMap() {}
    virtual void DrawMap() {}
    virtual void DrawChartFrame() {}
    virtual void DrawChartRound(int /*round*/) {}
    virtual void ShowRound(int /*n*/) {}
    virtual void ShowPosition(int /*n*/) {}
    virtual void AppendLog(std::string_view /*text*/) {}
    // After the phase's opening counts are in GroupStats row 1.
    virtual void PhaseStarted(const RunState&, const World&) {}
    // After an agent moved or changed group, at its position in the round.
    virtual void AgentActed(const RunState&, const World&, const AgentAction&) {}
    // After the round's counts and its stop rules.
    virtual void RoundFinished(const RunState&, const World&) {}
    // After an intervention between rounds, with GroupStats row 1 counted again.
    virtual void Intervened(const RunState&, const World&, const Intervention&) {}

    // Whether an agent's step may be heard: ShowPosition, DrawCell or
    // AgentActed. A change round that none hears visits its agents without
    // those calls.
    virtual bool HearsAgentSteps() const { return true; }
};

// Passes each event on to several listeners, in the order they were added.
// An event goes only to the listeners that override it, where their type
// says so, so that an event nobody hears (a cell drawn, an agent's step)
// costs one call and a test.
class RunEventFanOut final : public RunEvents {
public:
    // A listener seen only as RunEvents hears every event.
    template <class Listener>
    void Add(Listener& listener) {
        RunEvents& events = listener;
        ++listeners_;
        AddIf<Listener>(&Listener::DrawCell, drawCell_, events);
        AddIf<Listener>(&Listener::ClearMap, clearMap_, events);
        AddIf<Listener>(&Listener::DrawMap, drawMap_, events);
        AddIf<Listener>(&Listener::DrawChartFrame, drawChartFrame_, events);
        AddIf<Listener>(&Listener::DrawChartRound, drawChartRound_, events);
        AddIf<Listener>(&Listener::ShowRound, showRound_, events);
        AddIf<Listener>(&Listener::ShowPosition, showPosition_, events);
        AddIf<Listener>(&Listener::AppendLog, appendLog_, events);
        AddIf<Listener>(&Listener::PhaseStarted, phaseStarted_, events);
        AddIf<Listener>(&Listener::AgentActed, agentActed_, events);
        AddIf<Listener>(&Listener::RoundFinished, roundFinished_, events);
        AddIf<Listener>(&Listener::Intervened, intervened_, events);
    }

    bool Empty() const { return listeners_ == 0; }
    bool HearsAgentSteps() const override {
        return !showPosition_.empty() || !drawCell_.empty() || !agentActed_.empty();
    }

    void DrawCell(int X, int Y) override { Pass<&RunEvents::DrawCell>(drawCell_, X, Y); }
    void ClearMap() override { Pass<&RunEvents::ClearMap>(clearMap_); }
    void DrawMap() override { Pass<&RunEvents::DrawMap>(drawMap_); }
    void DrawChartFrame() override { Pass<&RunEvents::DrawChartFrame>(drawChartFrame_); }
    void DrawChartRound(int round) override { Pass<&RunEvents::DrawChartRound>(drawChartRound_, round); }
    void ShowRound(int n) override { Pass<&RunEvents::ShowRound>(showRound_, n); }
    void ShowPosition(int n) override { Pass<&RunEvents::ShowPosition>(showPosition_, n); }
    void AppendLog(std::string_view text) override { Pass<&RunEvents::AppendLog>(appendLog_, text); }
    void PhaseStarted(const RunState& run, const World& world) override {
        Pass<&RunEvents::PhaseStarted>(phaseStarted_, run, world);
    }
    void AgentActed(const RunState& run, const World& world, const AgentAction& action) override {
        Pass<&RunEvents::AgentActed>(agentActed_, run, world, action);
    }
    void RoundFinished(const RunState& run, const World& world) override {
        Pass<&RunEvents::RoundFinished>(roundFinished_, run, world);
    }
    void Intervened(const RunState& run, const World& world, const Intervention& intervention) override {
        Pass<&RunEvents::Intervened>(intervened_, run, world, intervention);
    }

private:
    template <class Member>
    struct ClassOf;
    template <class Class, class Result, class... Arguments>
    struct ClassOf<Result (Class::*)(Arguments...)> {
        using Type = Class;
    };

    // The member named for the event is RunEvents' own empty one unless the
    // listener's type, or a base between, overrides it.
    template <class Listener, class Member>
    static void AddIf(Member, std::vector<RunEvents*>& listeners, RunEvents& listener) {
        if constexpr (std::is_same_v<Listener, RunEvents> ||
                      !std::is_same_v<typename ClassOf<Member>::Type, RunEvents>)
            listeners.push_back(&listener);
    }

    // The loop out of line: an event nobody hears then costs the call and a test.
    template <auto Event, class... Arguments>
    static void Pass(const std::vector<RunEvents*>& listeners, const Arguments&... arguments) {
        if (!listeners.empty()) PassOn<Event>(listeners, arguments...);
    }
    template <auto Event, class... Arguments>
    [[gnu::noinline]] static void PassOn(const std::vector<RunEvents*>& listeners,
                                         const Arguments&... arguments) {
        for (RunEvents* listener : listeners) (listener->*Event)(arguments...);
    }

    std::vector<RunEvents*> drawCell_, clearMap_, drawMap_, drawChartFrame_, drawChartRound_, showRound_,
        showPosition_, appendLog_, phaseStarted_, agentActed_, roundFinished_, intervened_;
    int listeners_ = 0;
};

}  // namespace groupsim
