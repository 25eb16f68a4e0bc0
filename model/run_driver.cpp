/*
 * Drives a run as a state machine: rounds follow one another within a phase, a move phase may be
 * followed by a change phase, and then the run is ended. Whole-round and single-agent stepping
 * share OpenRound and CloseRound, so a round begun agent by agent can be finished in one go.
 * Opening a round draws a fresh visiting order; closing it counts groups, applies the stop rules
 * and picks the next stage. World setup, shuffles and visits draw from one generator, so
 * reordering them changes the results. Groups written to the world here are also reported to the
 * fast field when there is one.
 */
#include "model/run_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "model/group_change.h"
#include "model/relocation.h"
#include "model/scenario.h"

namespace groupsim {
namespace {

// The cut may fall inside a number: with entries such as " 1.0", four characters each, a report
// row keeps twelve whole entries and " 1" of the thirteenth.
constexpr size_t MaxTextLength = 50;

std::string Bounded(std::string text) {
    if (text.size() > MaxTextLength) text.resize(MaxTextLength);
    return text;
}

// Indexed by params_.SearchDist, which must therefore lie in 0..3.
constexpr int SearchRadii[] = {3, 6, 9, 9};  // "Global" scans the whole world instead

}  // namespace

std::string RoundLogLine(int round, int changes) {
    std::string line = "#";
    line += std::to_string(round);
    line += " : ";
    line += std::to_string(changes);
    line += "  ";
    return Bounded(line);
}

std::string StoppedLogLine(int round, int position) {
    return Bounded("Stopped at round " + std::to_string(round) + ", iteration " + std::to_string(position));
}

std::string StoppedLogLine(int round) { return Bounded("Stopped after round " + std::to_string(round)); }

std::string FormatDistance(double value) {
    // One decimal, or three significant digits where one decimal would keep more.
    if (std::fabs(value) >= 99.95) {
        // The scale is the place value of the third significant digit: 1234.5 gives 10 and becomes
        // 1230, printed "1230.0". The limit above is 99.95 because one decimal would already round
        // that up to the four digits of 100.0; 99.97 gets scale 0.1 and also ends as 100.0.
        const double scale = std::pow(10.0, std::floor(std::log10(std::fabs(value))) - 2);
        value = std::round(value / scale) * scale;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

void ShuffleOrder(std::vector<int>& order, int population, RandomGenerator& random,
                  std::vector<uint32_t>& draws) {
    const int n = population;
    // Agents are numbered from 1, so slot 0 is only padding and the size is one more than the
    // population.
    order.resize(size_t(n) + 1);
    for (int i = 1; i <= n; ++i) order[i] = i;
    // Ten passes of random transpositions from the identity, a drawn before b.
    // The numbers are drawn a chunk of pairs at a time, ahead of its swaps:
    // the same numbers in the same order, without the swaps' stores between
    // the generator's loads, and few enough to stay in the first-level cache
    // (a whole pass's took 8 MB at 1000 x 1000).
    constexpr size_t PairsPerChunk = 1024;
    draws.resize(2 * PairsPerChunk);
    int* const positions = &order[1];  // positions[k]: the agent at position k + 1
    for (int pass = 0; pass < 10; ++pass) {
        for (size_t first = 0; first < size_t(n); first += PairsPerChunk) {
            // The last chunk of a pass is shorter: 2500 agents take 1024, 1024 and 452 pairs.
            // Reading a full chunk there would draw extra numbers and shift every later draw.
            const std::span<uint32_t> chunk =
                std::span(draws).first(2 * std::min(PairsPerChunk, size_t(n) - first));
            random.Random(uint32_t(n), chunk);
            for (size_t t = 0; t < chunk.size(); t += 2)
                std::swap(positions[chunk[t]], positions[chunk[t + 1]]);
        }
    }
}

void RunDriver::Run() {
    // StepRound also returns true when a move phase has ended and a change phase follows, so this
    // one loop covers both phases.
    while (StepRound()) {
    }
}

void RunDriver::EnterPhase() {
    if (stage_ != Stage::Unstarted && stage_ != Stage::BetweenPhases) return;
    // Setup comes first because it selects the phase tested next. Between phases it is skipped:
    // CloseRound has already set phase 2, and the random sequence continues without a reseed.
    if (stage_ == Stage::Unstarted) SetUpRun();
    run_.Phase == 1 ? StartMovePhase() : StartChangePhase();
    stage_ = Stage::InPhase;
}

bool RunDriver::StepRound() {
    if (stage_ == Stage::Ended) return false;
    if (stage_ != Stage::InRound) OpenRound();
    // The unheard loop serves change phases only, and needs both the fast field and a listener
    // that does not ask for single agent steps.
    if (run_.Phase == 1)
        VisitRestOfRound([this] { MoveStep(); });
    else if (fast_ && !events_.HearsAgentSteps())
        ChangeRestOfRoundUnheard();
    else
        VisitRestOfRound([this] { ChangeStep(); });
    return CloseRound();
}

bool RunDriver::StepRoundInPlaceOfVisits(const std::function<void(RunState&, World&)>& visits) {
    if (stage_ == Stage::Ended) return false;
    if (stage_ != Stage::InRound) OpenRound();
    visits(run_, world_);
    // Leaves the position where VisitRestOfRound would, one past the last agent.
    run_.Position = world_.Population + 1;
    return CloseRound();
}

bool RunDriver::StepAgent() {
    if (stage_ == Stage::Ended) return false;
    if (stage_ != Stage::InRound) OpenRound();
    ++run_.Position;
    VisitAgent();
    // With three agents the first two calls return here; the third goes on to close the round.
    if (run_.Position < world_.Population) return true;
    ++run_.Position;  // where a whole round's loop leaves it
    return CloseRound();
}

void RunDriver::OpenRound() {
    // Entering a phase resets the round number to 0, so it must come before StartRound, which
    // raises it to 1 for the first round.
    EnterPhase();
    StartRound();
    run_.Position = 0;
    stage_ = Stage::InRound;
}

void RunDriver::VisitAgent() { run_.Phase == 1 ? MoveStep() : ChangeStep(); }

template <class Step>
void RunDriver::VisitRestOfRound(Step step) {
    // Position is the loop variable itself because the steps read it. Starting one past it serves
    // a fresh round, at 0, as well as one partly visited by StepAgent.
    for (++run_.Position; run_.Position <= world_.Population; ++run_.Position) step();
}

// Counts the round and checks its stop rules; a phase whose rules hold ends
// here. Returns whether the run goes on.
bool RunDriver::CloseRound() {
    // CheckStop reads the fresh counts, and RoundFinished must hear the stop flag it sets.
    CountGroups();
    CheckStop();
    events_.RoundFinished(run_, world_);
    if (!run_.StopFlag) {
        stage_ = Stage::InPhase;
        return true;
    }
    // A move phase of "move change" is followed by a change phase on the same world.
    const bool changePhaseFollows = run_.Phase == 1 && params_.PlayMode == play_mode::MoveChange;
    // Changed only after RoundFinished, so that listeners still see the phase the round belonged
    // to.
    if (changePhaseFollows) run_.Phase = 2;
    ReportEndOfJob();
    stage_ = changePhaseFollows ? Stage::BetweenPhases : Stage::Ended;
    return changePhaseFollows;
}

void RunDriver::Stop() {
    if (stage_ == Stage::Ended) return;
    events_.AppendLog(stage_ == Stage::InRound ? StoppedLogLine(run_.Round, run_.Position)
                                               : StoppedLogLine(run_.Round));
    stage_ = Stage::Ended;
}

void RunDriver::SetUpRun() {
    // Must precede every draw of the run, the world's setup included, for a fixed seed to repeat
    // the whole run.
    random_.Reseed();
    run_.MaxRounds = params_.MaxRounds;
    run_.Phase = params_.PlayMode == play_mode::Change ? 2 : 1;
    run_.SearchRadius = SearchRadii[params_.SearchDist];
}

void RunDriver::SetUpAndDrawWorld() {
    SetUpWorld(world_, params_, random_);
    events_.ClearMap();
    events_.DrawMap();
}

void RunDriver::StartMovePhase() {
    SetUpAndDrawWorld();
    events_.DrawChartFrame();
    StartPhase(CellImpactRings);
}

void RunDriver::StartChangePhase() {
    // After a move phase the world is kept as the agents left it; only a run that starts with
    // changes builds one here.
    if (params_.PlayMode == play_mode::Change) SetUpAndDrawWorld();
    events_.DrawChartFrame();
    StartPhase(GroupImpactRings);
}

// A move phase scores destinations over CellImpactRings, a change phase
// groups over GroupImpactRings: the fast field sums the rings its phase needs.
void RunDriver::StartPhase(int scoredRings) {
    run_.StopFlag = false;
    run_.StopRules = 0;
    run_.Round = 0;
    // The world must be set up by now, as the field is attached to its present state.
    if (fast_) fast_->Attach(world_, params_, scoredRings);
    // Gives round 0 its counts, which the first CountGroups then moves to row 2 as the previous
    // round.
    CountGroupsIntoRowOne();
    events_.PhaseStarted(run_, world_);
}

void RunDriver::StartRound() {
    ++run_.Round;
    events_.ShowRound(run_.Round);
    // Ten passes of two numbers per agent: 2500 agents use 50,000 draws a round before the first
    // visit.
    ShuffleOrder(run_.Order, world_.Population, random_, draws_);
    run_.ChangeCount = 0;
}

void RunDriver::MoveStep() {
    events_.ShowPosition(run_.Position);
    run_.CurrentAgent = run_.Order[run_.Position];
    const TAgent& agent = world_.Agents[run_.CurrentAgent];
    // A copy, since MoveAgent overwrites the agent's coordinates and the old cell is still needed
    // afterwards.
    run_.FocalCell = {agent.X, agent.Y};
    run_.Destination = fast_ ? ChooseDestination(world_, *fast_, params_, random_, run_, run_.CurrentAgent)
                             : ChooseDestination(world_, params_, random_, run_, run_.CurrentAgent);
    // An agent that stays raises no change count and sends no AgentActed.
    if (run_.Destination == run_.FocalCell) return;
    MoveAgent(world_, events_, run_, run_.CurrentAgent, run_.Destination, run_.FocalCell);
    if (fast_) {
        // Both cells are reported only after MoveAgent has written them: the destination gained a
        // group and the old cell became empty.
        fast_->GroupWritten(world_, run_.Destination.X, run_.Destination.Y);
        fast_->GroupWritten(world_, run_.FocalCell.X, run_.FocalCell.Y);
    }
    const int group = world_.Agents[run_.CurrentAgent].Group;
    events_.AgentActed(run_, world_, {run_.CurrentAgent, run_.FocalCell, run_.Destination, group, group});
}

void RunDriver::ChangeStep() {
    run_.CurrentAgent = run_.Order[run_.Position];
    const CellPos cell = PrepareChange(world_, events_, run_.Position, run_.CurrentAgent);
    run_.CellX = cell.X;
    run_.CellY = cell.Y;
    // Read before ChooseGroup, which may change it; the comparison below decides whether
    // AgentActed is sent.
    const int groupBefore = world_.Agents[run_.CurrentAgent].Group;
    if (fast_) {
        PrefetchChoices(world_, *fast_, run_, run_.Position);
        ChooseGroup(world_, *fast_, random_, run_, run_.CurrentAgent, run_.CellX, run_.CellY);
    } else {
        ChooseGroup(world_, params_, random_, run_, run_.CurrentAgent, run_.CellX, run_.CellY);
    }
    events_.DrawCell(run_.CellX, run_.CellY);
    const int groupAfter = world_.Agents[run_.CurrentAgent].Group;
    if (groupAfter != groupBefore)
        events_.AgentActed(run_, world_, {run_.CurrentAgent, cell, cell, groupBefore, groupAfter});
}

// ChangeStep's visits for the rest of the round, without the events that
// nobody hears, the visited agent and cell kept in registers and left in
// the run's state as the last visit leaves them.
void RunDriver::ChangeRestOfRoundUnheard() {
    FastImpactField& field = *fast_;
    const int population = world_.Population;
    const int* const order = run_.Order.data();
    // Starting from the run's state leaves agent and cell unchanged if the loop makes no pass.
    int agent = run_.CurrentAgent;
    CellPos cell{run_.CellX, run_.CellY};
    for (int position = run_.Position + 1; position <= population; ++position) {
        agent = order[position];
        cell = {world_.Agents[agent].X, world_.Agents[agent].Y};
        // run_.Position stands still during this loop, so the current position is passed
        // explicitly.
        PrefetchChoices(world_, field, run_, position);
        ChooseGroup(world_, field, random_, run_, agent, cell.X, cell.Y);
    }
    run_.Position = population + 1;
    run_.CurrentAgent = agent;
    run_.CellX = cell.X;
    run_.CellY = cell.Y;
}

int RunDriver::SetGroups(std::span<const CellPos> cells, int group) {
    if (stage_ == Stage::Unstarted || stage_ == Stage::InRound || stage_ == Stage::Ended)
        throw std::invalid_argument("groups are set between the rounds of a run that goes on");
    if (group < 1 || group > world_.GroupCount)
        throw std::invalid_argument("group " + std::to_string(group) + " is not one of the world's 1.." +
                                    std::to_string(world_.GroupCount));
    // All cells are checked before the first write, so a throw leaves the world untouched.
    for (const CellPos& cell : cells)
        if (cell.X < 1 || cell.X > world_.Width() || cell.Y < 1 || cell.Y > world_.Height())
            throw std::invalid_argument("the cell x = " + std::to_string(cell.X) +
                                        ", y = " + std::to_string(cell.Y) + " lies outside the " +
                                        std::to_string(world_.Width()) + " x " +
                                        std::to_string(world_.Height()) + " world");
    Intervention intervention{group, {}};
    for (const CellPos& cell : cells) {
        TCell& target = world_.Grid[cell.X][cell.Y];
        // Also makes a cell listed twice count once: at its second turn it already has the group.
        if (target.Agent == 0 || target.Group == group) continue;
        intervention.Converted.push_back({target.Agent, cell, cell, target.Group, group});
        // The group is held both in the cell and in its agent, and the two must stay equal.
        target.Group = group;
        world_.Agents[target.Agent].Group = group;
        if (fast_) fast_->GroupWritten(world_, cell.X, cell.Y);
    }
    // Row 2 is left alone; the next CountGroups copies these converted counts into it.
    CountGroupsIntoRowOne();
    events_.Intervened(run_, world_, intervention);
    return int(intervention.Converted.size());
}

void RunDriver::CountGroupsIntoRowOne() {
    auto& current = world_.GroupStats[1];
    for (int g = 1; g <= world_.GroupCount; ++g) current[g] = 0;
    for (int a = 1; a <= world_.Population; ++a) ++current[world_.Agents[a].Group];
}

void RunDriver::CountGroups() {
    // Saves the previous counts before the recount overwrites row 1.
    for (int g = 1; g <= world_.GroupCount; ++g) world_.GroupStats[2][g] = world_.GroupStats[1][g];
    CountGroupsIntoRowOne();
    events_.DrawChartRound(run_.Round);
}

void RunDriver::CheckStop() {
    events_.AppendLog(RoundLogLine(run_.Round, run_.ChangeCount));
    auto& history = world_.ChangeHistory;
    // Shifts from the oldest entry down so that none is overwritten before it is copied: 7, 4, 2
    // with one new change becomes 1, 7, 4, 2.
    for (int i = 5; i >= 2; --i) history[i] = history[i - 1];
    history[1] = run_.ChangeCount;
    // Only the scenario's groups count: entries beyond GroupCount may hold an earlier run's counts.
    bool oneGroupHoldsAll = false;
    for (int g = 1; g <= world_.GroupCount; ++g)
        oneGroupHoldsAll = oneGroupHoldsAll || world_.GroupStats[1][g] == world_.Population;
    const uint8_t rules =
        StopRulesAfter(run_.Round, run_.MaxRounds, history[1], history[2], oneGroupHoldsAll);
    if (rules != 0) {
        run_.StopFlag = true;
        run_.StopRules = rules;
    }
}

void RunDriver::ReportEndOfJob() {
    events_.AppendLog("Normal End of Job");
    // Index 0 is included both ways, so three groups give four rows of four distances.
    for (int i = 0; i <= world_.GroupCount; ++i) {
        // Cut once at the end, the row is what cutting it after every entry leaves.
        std::string row;
        for (int j = 0; j <= world_.GroupCount; ++j) {
            row += ' ';
            row += FormatDistance(world_.GroupDistance[i][j]);
        }
        events_.AppendLog(Bounded(row));
    }
}

}  // namespace groupsim
