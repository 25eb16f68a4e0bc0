#include "runs/single_run.h"

#include "model/random_generator.h"
#include "runs/chart_recorder.h"

namespace groupsim::runs {
namespace {

// Hands each line of the log on; draws nothing.
class LogLines : public NullDisplay {
public:
    explicit LogLines(const std::function<void(std::string_view line)>& log) : log_(log) {}
    void AppendLog(std::string_view text) override {
        if (log_) log_(text);
    }

private:
    const std::function<void(std::string_view line)>& log_;
};

}  // namespace

SingleRun::SingleRun(const WorldParams& params, uint32_t seed, Records records)
    : params_(params), seed_(seed), records_(records), world_(std::make_unique<World>()) {}

void SingleRun::Run(const std::function<void(std::string_view line)>& log, RunObserver* watcher) {
    RandomGenerator random(seed_);
    LogLines lines(log);
    ChartRecorder recorder(*world_, lines);
    Display& display = records_.Chart ? static_cast<Display&>(recorder) : lines;
    RunObservers observers;
    observers.Add(counts_);
    if (records_.Metrics) observers.Add(metrics_);
    if (watcher) observers.Add(*watcher);
    RunDriver(*world_, params_, random, display, &observers).Run();
    if (records_.Chart) columns_ = recorder.Columns();
}

GroupGrid SingleRun::FinalGroups() const {
    GroupGrid grid;
    CopyGroups(*world_, grid);
    return grid;
}

SpatialMeasures SingleRun::FinalMeasures() const {
    const GroupGrid grid = FinalGroups();
    return SpatialMeasurer().Measure(grid.Width, grid.Height, world_->GroupCount, grid.Groups);
}

}  // namespace groupsim::runs
