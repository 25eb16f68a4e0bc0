/*
 * Builds a run from its parts and drives it: the driver sends events to events_, which hands them
 * to the counts and to the records asked for. The stepping methods forward to the driver, and
 * Point() notes where the run stands. MakeAgainTo steps a fresh run agent by agent until its
 * Point() matches a noted one.
 */
#include "runs/request/single_run.h"

#include <stdexcept>
#include <utility>

namespace groupsim::runs {
namespace {

uint32_t SeedOf(const RunRequest& request) {
    if (!request.Seed) throw std::invalid_argument("a run's request gives no seed");
    return *request.Seed;
}

}  // namespace

// driver_ is built from world_, params_, random_ and events_, so it must stay declared after them.
// log_ refers to the member records_.Log, since the parameter has been moved from.
SingleRun::SingleRun(const WorldParams& params, uint32_t seed, Records records)
    : params_(params),
      seed_(seed),
      records_(std::move(records)),
      world_(std::make_unique<World>()),
      random_(seed),
      recorder_(*world_),
      log_(records_.Log),
      driver_(*world_, params_, random_, events_) {
    if (records_.Chart) events_.Add(recorder_);
    events_.Add(counts_);
    if (records_.Metrics) events_.Add(metrics_);
    if (records_.Log) events_.Add(log_);
    if (records_.Watcher) events_.Add(*records_.Watcher);
}

SingleRun::SingleRun(const RunRequest& request, Records records)
    : SingleRun(request.Params, SeedOf(request), std::move(records)) {
    // params_ may point into the scenario, so the run shares its ownership and can outlive the
    // request.
    scenario_ = request.ScenarioFile;
}

void SingleRun::Run() { driver_.Run(); }

bool SingleRun::StepRound() { return driver_.StepRound(); }

bool SingleRun::StepAgent() { return driver_.StepAgent(); }

void SingleRun::Stop() {
    // Asked before the driver stops, so that stopping a run already over does not mark it as
    // stopped.
    if (!driver_.Ended()) stopped_ = true;
    driver_.Stop();
}

int SingleRun::SetGroups(std::span<const CellPos> cells, int group) {
    const int changed = driver_.SetGroups(cells, group);
    // Not reached when the driver throws, but counted even when no agent changed.
    ++interventions_;
    return changed;
}

RunPoint SingleRun::Point() const {
    const RunState& state = driver_.State();
    return {.CountsRows = counts_.Rows().size(),
            .Phase = state.Phase,
            .Round = state.Round,
            .Position = state.Position,
            .Ended = driver_.Ended(),
            .Stopped = stopped_};
}

void SingleRun::EnterPhase() { driver_.EnterPhase(); }

GroupGrid SingleRun::Groups() const {
    GroupGrid grid;
    CopyGroups(*world_, grid);
    return grid;
}

SpatialMeasures SingleRun::Measures() const {
    const GroupGrid grid = Groups();
    return SpatialMeasurer().Measure(grid.Width, grid.Height, world_->GroupCount, grid.Groups);
}

bool MakeAgainTo(SingleRun& again, const RunPoint& point, const std::function<bool()>& goOn) {
    // Every step visits one agent, so the rows counted and the place in the round tell the steps apart.
    const auto standsThere = [&point](const RunPoint& now) {
        return now.CountsRows == point.CountsRows && now.Phase == point.Phase && now.Round == point.Round &&
               now.Position == point.Position;
    };
    // A stopped run has ended too, but it is matched by its place and then stopped, not run to its
    // own end.
    const bool toEnd = point.Ended && !point.Stopped;
    while (toEnd ? !again.Ended() : !standsThere(again.Point())) {
        if (again.Ended()) throw std::logic_error("the run made again ended before the point it was made to");
        if (goOn && !goOn()) return false;
        again.StepAgent();
    }
    if (point.Stopped) again.Stop();
    return true;
}

}  // namespace groupsim::runs
