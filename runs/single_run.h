#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "include/groupsim_pictures.h"
#include "model/group_grid.h"
#include "model/parameters.h"
#include "model/run_driver.h"
#include "model/spatial_measures.h"
#include "model/world.h"
#include "runs/counts_table.h"
#include "runs/metrics_table.h"

namespace groupsim::runs {

// One run of the model without a window, as groupsim-cli, the Python module
// and a sweep make it: set up from its parameters and seed, carried out, and
// what it leaves recorded as it goes.
class SingleRun {
public:
    // What is recorded beyond the counts of every round, which always are.
    struct Records {
        bool Metrics = false;  // the spatial measures of every round
        bool Chart = false;    // the chart's columns, to draw the pictures from
    };

    SingleRun(const WorldParams& params, uint32_t seed, Records records);
    SingleRun(const WorldParams& params, uint32_t seed) : SingleRun(params, seed, Records{}) {}

    // Carries out the run. Each line of the log goes to `log` as the run
    // appends it; `watcher`, where given, sees every phase start and round
    // end after the records have.
    void Run(const std::function<void(std::string_view line)>& log = {}, RunObserver* watcher = nullptr);

    const WorldParams& Params() const { return params_; }
    uint32_t Seed() const { return seed_; }
    const CountsTable& Counts() const { return counts_; }
    const MetricsTable& Metrics() const { return metrics_; }
    const World& FinalWorld() const { return *world_; }
    const std::vector<GroupsimChartColumn>& ChartColumns() const { return columns_; }
    // The final world's groups by cell, 0 for an empty cell.
    GroupGrid FinalGroups() const;
    SpatialMeasures FinalMeasures() const;

private:
    WorldParams params_;
    uint32_t seed_;
    Records records_;
    std::unique_ptr<World> world_;  // large: on the heap
    CountsTable counts_;
    MetricsTable metrics_;
    std::vector<GroupsimChartColumn> columns_;
};

}  // namespace groupsim::runs
