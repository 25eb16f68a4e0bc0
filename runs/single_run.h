#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "include/groupsim_pictures.h"
#include "model/group_grid.h"
#include "model/parameters.h"
#include "model/random_generator.h"
#include "model/run_driver.h"
#include "model/spatial_measures.h"
#include "model/world.h"
#include "runs/chart_recorder.h"
#include "runs/counts_table.h"
#include "runs/metrics_table.h"

namespace groupsim::runs {

// One run of the model without a window, as groupsim-cli, the Python module
// and a sweep make it: set up from its parameters and seed, carried out
// whole or a round at a time, and what it leaves recorded as it goes.
class SingleRun {
public:
    // What is recorded beyond the counts of every round, which always are,
    // and who else hears of the run.
    struct Records {
        bool Metrics = false;  // the spatial measures of every round
        bool Chart = false;    // the chart's columns, to draw the pictures from
        // Each line of the log as the run appends it.
        std::function<void(std::string_view line)> Log = {};
        // Sees every phase start, agent's change and round end after the records have.
        RunObserver* Watcher = nullptr;
    };

    SingleRun(const WorldParams& params, uint32_t seed, Records records);
    SingleRun(const WorldParams& params, uint32_t seed) : SingleRun(params, seed, Records{}) {}
    SingleRun(const SingleRun&) = delete;
    SingleRun& operator=(const SingleRun&) = delete;

    // Carries out the rest of the run.
    void Run();
    // Runs the next round (see RunDriver::StepRound); false once the run has ended.
    bool StepRound();
    // Sets up the world of the coming phase, where no phase is going on (see RunDriver::EnterPhase).
    void EnterPhase();
    bool Ended() const { return driver_.Ended(); }

    const WorldParams& Params() const { return params_; }
    uint32_t Seed() const { return seed_; }
    const RunState& State() const { return driver_.State(); }
    const CountsTable& Counts() const { return counts_; }
    const MetricsTable& Metrics() const { return metrics_; }
    const World& CurrentWorld() const { return *world_; }
    const std::vector<GroupsimChartColumn>& ChartColumns() const { return recorder_.Columns(); }
    // The world's groups by cell as they stand, 0 for an empty cell.
    GroupGrid Groups() const;
    SpatialMeasures Measures() const;

private:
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

    WorldParams params_;
    uint32_t seed_;
    Records records_;
    std::unique_ptr<World> world_;  // large: on the heap
    RandomGenerator random_;
    LogLines lines_;
    ChartRecorder recorder_;
    CountsTable counts_;
    MetricsTable metrics_;
    RunObservers observers_;
    RunDriver driver_;
};

}  // namespace groupsim::runs
