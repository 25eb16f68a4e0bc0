#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "include/groupsim_pictures.h"
#include "model/group_grid.h"
#include "model/parameters.h"
#include "model/random_generator.h"
#include "model/run_driver.h"
#include "model/spatial_measures.h"
#include "model/world.h"
#include "runs/records/chart_recorder.h"
#include "runs/records/counts_table.h"
#include "runs/records/metrics_table.h"
#include "runs/request/run_request.h"

namespace groupsim::runs {

// Where a run stands: with its parameters and seed, enough to make it again
// to the same point (MakeAgainTo).
struct RunPoint {
    size_t CountsRows = 0;  // one for each phase start and each round
    int Phase = 0;
    int Round = 0;
    int Position = 0;
    bool Ended = false;
    bool Stopped = false;  // ended by Stop before the run's own end
};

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
        // Hears every event of the run after the records have: what a screen
        // shows, the log's lines included, and every phase start, agent's
        // step and round end.
        RunEvents* Watcher = nullptr;
    };

    SingleRun(const WorldParams& params, uint32_t seed, Records records);
    // The run that `request` asks for, which must give its seed; it keeps the request's scenario.
    SingleRun(const RunRequest& request, Records records);
    SingleRun(const WorldParams& params, uint32_t seed) : SingleRun(params, seed, Records{}) {}
    SingleRun(const SingleRun&) = delete;
    SingleRun& operator=(const SingleRun&) = delete;

    // Carries out the rest of the run.
    void Run();
    // Runs the next round, or the rest of the round open (see RunDriver::StepRound);
    // false once the run has ended.
    bool StepRound();
    // Visits the next agent (see RunDriver::StepAgent); false once the run has ended.
    bool StepAgent();
    // Ends the run after the agent last visited, saying so in the log (see RunDriver::Stop).
    void Stop();
    // Between rounds, converts the agents of `cells` to `group` (see
    // RunDriver::SetGroups, whose refusals it throws); returns how many changed.
    int SetGroups(std::span<const CellPos> cells, int group);
    // How many times SetGroups was called: a run intervened on is not made
    // again by its parameters and seed alone.
    int Interventions() const { return interventions_; }
    RunPoint Point() const;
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
    // Hands each line of the log on.
    class LogLines : public RunEvents {
    public:
        explicit LogLines(const std::function<void(std::string_view line)>& log) : log_(log) {}
        void AppendLog(std::string_view text) override { log_(text); }

    private:
        const std::function<void(std::string_view line)>& log_;
    };

    std::shared_ptr<const Scenario> scenario_;  // that params_ may point into
    WorldParams params_;
    uint32_t seed_;
    Records records_;
    std::unique_ptr<World> world_;  // large: on the heap
    RandomGenerator random_;
    ChartRecorder recorder_;
    CountsTable counts_;
    MetricsTable metrics_;
    LogLines log_;
    RunEventFanOut events_;
    RunDriver driver_;
    bool stopped_ = false;
    int interventions_ = 0;
};

// Makes `again`, a run not yet stepped of the parameters and seed of the run
// that stood at `point`, the same run up to there: a run that was done to
// its end, one that went on to the agent it stood after, and one stopped
// there stopped. `goOn` is asked before each agent; false from it cancels,
// and MakeAgainTo returns false.
bool MakeAgainTo(SingleRun& again, const RunPoint& point, const std::function<bool()>& goOn = {});

}  // namespace groupsim::runs
