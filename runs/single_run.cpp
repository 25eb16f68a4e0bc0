/*
 * Wires a world, a random generator, a driver and the recorders into one run and forwards each
 * step to the driver. The driver changes the world, while display calls and observers fill the
 * records.
 */
#include "runs/single_run.h"

namespace groupsim::runs {

// Here records_ is the member, as the parameter has been moved from. lines_ keeps a reference to
// its Log, so records_ has to be declared before lines_.
SingleRun::SingleRun(const WorldParams& params, uint32_t seed, Records records)
    : params_(params),
      seed_(seed),
      records_(std::move(records)),
      world_(std::make_unique<World>()),
      random_(seed),
      lines_(records_),
      recorder_(*world_, lines_),
      // The recorder passes every call on to the log; without the chart the log alone hears them.
      driver_(*world_, params_, random_, records_.Chart ? static_cast<Display&>(recorder_) : lines_,
              &observers_) {
    observers_.Add(counts_);
    if (records_.Metrics) observers_.Add(metrics_);
    if (records_.Watcher) observers_.Add(*records_.Watcher);
}

void SingleRun::Run() { driver_.Run(); }

bool SingleRun::StepRound() { return driver_.StepRound(); }

bool SingleRun::StepAgent() { return driver_.StepAgent(); }

void SingleRun::Stop() { driver_.Stop(); }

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

}  // namespace groupsim::runs
