#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "model/fast_impact_field.h"
#include "model/parameters.h"
#include "model/random_generator.h"
#include "model/run_events.h"
#include "model/run_state.h"
#include "model/world.h"

namespace groupsim {

// How a run scores: with the straightforward evaluation or with the fast
// field, which gives the same scores, decisions and random draws.
enum class ImpactEvaluation { Reference, Fast };

// One press of Start: a move phase, a change phase or both, as the play mode
// selects, each a sequence of rounds over all agents in a fresh random order.
class RunDriver {
public:
    // `events` hears everything the run tells, as it happens.
    RunDriver(World& world, const WorldParams& params, RandomGenerator& random, RunEvents& events,
              ImpactEvaluation evaluation = ImpactEvaluation::Fast)
        : world_(world),
          params_(params),
          random_(random),
          events_(events),
          fast_(evaluation == ImpactEvaluation::Fast ? std::make_unique<FastImpactField>() : nullptr) {}

    // The whole run: every round of every phase.
    void Run();
    // The run a round at a time: the first call sets the run up and starts
    // its first phase, each call runs one round, and a call after a phase
    // has ended starts the next. The rounds, draws and events are
    // those of Run. Returns whether a round is left to run.
    bool StepRound();
    // The run an agent at a time, for a display that shows every step and
    // takes input between them: each call visits the next agent, opening a
    // round (and a phase) before its first agent and closing it after its
    // last. A StepRound after it finishes the round open. The rounds, draws
    // and events are those of Run. Returns whether the run goes on.
    bool StepAgent();
    // Sets the run up, or starts the phase that comes next, unless a phase
    // is going on or the run has ended: the world then stands at the phase's
    // round 0. StepRound does it first.
    void EnterPhase();
    // Ends the run where it stands, after the agent last visited, and says
    // so in the log: a round left open is not counted, and what was counted
    // is what a whole run counts up to it.
    void Stop();
    bool Ended() const { return stage_ == Stage::Ended; }
    // Between rounds of a run set up and not ended, converts the agents of
    // `cells` to `group`: no agent is made or removed, an empty cell stays
    // empty, the counts of GroupStats row 1 follow, and Intervened tells who
    // changed. Returns how many did; throws std::invalid_argument, changing
    // nothing, for a cell outside the world, a group outside 1..GroupCount,
    // a round open or a run not going on.
    int SetGroups(std::span<const CellPos> cells, int group);

    // For tests and benchmarks: the next round as StepRound makes it, with
    // `visits` in place of the agents' visits (it may set the world and the
    // round's changes as a round of its own would leave them).
    bool StepRoundInPlaceOfVisits(const std::function<void(RunState&, World&)>& visits);

    // The fast field, or null under the reference evaluation.
    FastImpactField* FastField() { return fast_.get(); }
    const RunState& State() const { return run_; }
    RunState& State() { return run_; }

private:
    enum class Stage { Unstarted, InPhase, InRound, BetweenPhases, Ended };

    void SetUpRun();
    void StartMovePhase();
    void StartChangePhase();
    void StartRound();
    void MoveStep();
    void ChangeStep();
    void ChangeRestOfRoundUnheard();
    void CountGroups();
    void CheckStop();
    void ReportEndOfJob();
    void OpenRound();
    void VisitAgent();
    template <class Step>
    void VisitRestOfRound(Step step);
    bool CloseRound();
    void SetUpAndDrawWorld();
    void StartPhase(int scoredRings);
    void CountGroupsIntoRowOne();

    World& world_;
    const WorldParams& params_;
    RandomGenerator& random_;
    RunEvents& events_;
    std::unique_ptr<FastImpactField> fast_;
    RunState run_;
    Stage stage_ = Stage::Unstarted;
    std::vector<uint32_t> draws_;  // the numbers of a chunk of a shuffle pass
};

// A round's order: order[1..population] a fresh permutation of the agents,
// from ten passes of random transpositions. `draws` is room the shuffle
// reuses from round to round.
void ShuffleOrder(std::vector<int>& order, int population, RandomGenerator& random,
                  std::vector<uint32_t>& draws);

// The log line of a round: "#", the round, " : ", the changes and two spaces.
std::string RoundLogLine(int round, int changes);

// The log line of a run stopped inside a round, after the agent at `position`.
std::string StoppedLogLine(int round, int position);
// The log line of a run stopped between rounds.
std::string StoppedLogLine(int round);

// A distance as the end-of-job report writes it: one decimal, the decimal
// separator of the current C locale.
std::string FormatDistance(double value);

}  // namespace groupsim
