// _groupsim: the runs and sweeps of groupsim-cli for Python, through the same
// option table, model, tables and picture library. The package groupsim
// turns what it returns into pandas tables.

#include <dlfcn.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/group_grid.h"
#include "model/random_generator.h"
#include "runs/analysis/sweep_analysis.h"
#include "runs/files/output_file.h"
#include "runs/files/provenance.h"
#include "runs/options/model_options.h"
#include "runs/options/scenario_file.h"
#include "runs/options/selection_options.h"
#include "runs/records/agent_events.h"
#include "runs/records/animation_output.h"
#include "runs/records/counts_table.h"
#include "runs/records/metrics_table.h"
#include "runs/records/picture_loader.h"
#include "runs/records/picture_output.h"
#include "runs/records/run_outputs.h"
#include "runs/records/world_csv.h"
#include "runs/records/world_series.h"
#include "runs/request/run_request.h"
#include "runs/request/single_run.h"
#include "runs/sweeps/round_metrics_rows.h"
#include "runs/sweeps/sweep.h"
#include "runs/sweeps/sweep_design.h"
#include "runs/sweeps/sweep_experiment.h"
#include "runs/sweeps/sweep_lines.h"
#include "runs/sweeps/sweep_options.h"

namespace py = pybind11;

namespace groupsim::python {
namespace {

using namespace runs;

// One value of a model option as the package hands it over: its text, and
// whether that text is a scenario table written from a dict rather than a
// scenario file's path.
using GivenValue = std::pair<std::string, bool>;
using GivenOption = std::pair<std::string, std::vector<GivenValue>>;

const ModelOption& OptionNamed(const std::string& name) {
    if (const ModelOption* option = FindModelOption(name)) return *option;
    throw std::invalid_argument("no model option " + name);
}

OptionValue ParseGiven(const ModelOption& option, const GivenValue& value) {
    if (!value.second) return option.Parse(value.first);
    try {
        return ScenarioValue(value.first, ParseScenarioTable(value.first));
    } catch (const UsageError& error) {
        throw UsageError(std::string("--scenario: ") + error.what());
    }
}

// Where a table came from, for its attrs: the command that repeats it
// (none where a scenario table stands in for a file), the version, and the
// SHA-256 of each scenario file by its path.
// Paths, and the command that names them, go as bytes: a file name need not be UTF-8.
py::dict Provenance(std::optional<std::string> command, const std::vector<const Scenario*>& scenarioFiles) {
    py::dict hashes;
    for (const Scenario* scenario : scenarioFiles) hashes[py::bytes(scenario->Path)] = scenario->Sha256;
    py::dict provenance;
    provenance["command"] = command ? py::object(py::bytes(*command)) : py::object(py::none());
    provenance["version"] = GroupsimVersion();
    provenance["scenario_sha256"] = hashes;
    return provenance;
}

// Whether the model reads a scenario table that a program wrote, which no command line can give.
bool TakesScenarioTable(const WorldParams& params) {
    return params.OwnScenario && params.OwnScenario->Sha256.empty();
}

// pybind11 looks numpy's API up at its first use, in a function's static
// whose initialisation imports numpy and so lets go of the GIL: a second
// thread waiting at the static's guard would hold the GIL that the first one
// needs back. So the first use is made under a lock waited for with the GIL
// released, and numpy is imported only then, so that importing groupsim stays
// quick.
void LoadNumpyApi() {
    static std::atomic<bool> loaded = false;
    static std::mutex loading;
    if (loaded.load(std::memory_order_acquire)) return;
    std::unique_lock lock(loading, std::defer_lock);
    {
        py::gil_scoped_release unlocked;
        lock.lock();
    }
    if (loaded.load(std::memory_order_relaxed)) return;
    py::dtype::of<int32_t>();
    loaded.store(true, std::memory_order_release);
}

// A run, carried out a round at a time or whole: what groupsim-cli would
// print and write of it so far, and the world and chart as they stand, for
// pictures. Set up, its world stands at the first phase's round 0; after a
// round, at that round of its phase, even when the round ended the phase.
// Any number of threads may use it at once: each call takes the run's lock
// and holds it while it reads or runs the model, with the GIL released.
class RunRecord {
public:
    // `request` gives its seed. A record of the counts alone keeps no measures, chart, log or events: a
    // sweep's run made again for the world it leaves.
    explicit RunRecord(RunRequest request, bool countsAlone = false)
        : request_(std::move(request)),
          events_(eventRows_, ""),
          run_(request_, {.Metrics = !countsAlone,
                          .Chart = !countsAlone,
                          .Log = countsAlone ? std::function<void(std::string_view)>()
                                             : [this](std::string_view line) { log_.emplace_back(line); },
                          .Watcher = countsAlone ? nullptr : &events_}) {
        py::gil_scoped_release unlocked;
        run_.EnterPhase();
        const World& world = run_.CurrentWorld();
        startGroups_.resize(size_t(world.Population));
        for (int32_t agent = 1; agent <= world.Population; ++agent)
            startGroups_[size_t(agent - 1)] = world.Agents[agent].Group;
    }

    // Another run of the same model from the same seed, made as far: the
    // same rounds give the same run, and from then on the two go apart.
    std::unique_ptr<RunRecord> Copy() const {
        const auto [point, interventions] =
            Locked([this] { return std::pair(run_.Point(), interventions_); });
        auto copy = std::make_unique<RunRecord>(request_);
        // Captured as references by name: clang before 16 cannot capture a structured binding.
        copy->Locked([&copy, &point = point, &interventions = interventions] {
            MakeAgainWith(copy->run_, interventions, point);
            copy->interventions_ = interventions;
        });
        return copy;
    }

    bool StepRound() {
        return Locked([this] { return run_.StepRound(); });
    }
    // Between rounds, the agents of `cells` (x, y, from 1) converted to `group`; how many changed.
    int SetGroups(const std::vector<std::pair<int32_t, int32_t>>& cells, int group) {
        std::vector<CellPos> positions;
        positions.reserve(cells.size());
        for (const auto& [x, y] : cells) positions.push_back({.X = x, .Y = y});
        return Locked([&] {
            try {
                const RunPoint point = run_.Point();
                const int changed = run_.SetGroups(positions, group);
                interventions_.push_back({.Point = point, .Cells = std::move(positions), .Group = group});
                return changed;
            } catch (const UsageError&) {
                throw;
            } catch (const std::invalid_argument& error) {
                throw UsageError(std::string("set_groups: ") + error.what());
            }
        });
    }
    void RunToEnd() {
        Locked([this] { run_.Run(); });
    }
    bool Done() const {
        return Locked([this] { return run_.Ended(); });
    }
    int Round() const {
        return Locked([this] { return LastRound().Round; });
    }
    std::string Phase() const {
        return Locked([this] { return std::string(PhaseName(LastRound().Phase)); });
    }
    int Changes() const {
        return Locked([this] { return std::max(LastRound().Changes, 0); });
    }
    // The stop rules that ended the phase in the last round, as a sweep's rows name them; none while it goes
    // on.
    std::optional<std::string> StopRules() const {
        return Locked([this]() -> std::optional<std::string> {
            const CountsTable::Row& last = LastRound();
            const std::vector<CountsTable::PhaseEnd>& ends = run_.Counts().PhaseEnds();
            if (ends.empty() || ends.back().Phase != last.Phase || ends.back().Rounds != last.Round)
                return std::nullopt;
            return StopRuleNames(ends.back().StopRules);
        });
    }

    uint32_t Seed() const { return run_.Seed(); }
    std::vector<std::string> Log() const {
        return Locked([this] { return log_; });
    }
    // The tables as --counts and --metrics write them, their comment line left out.
    std::string CountsCsv() const {
        return Locked([this] { return TableText(RunOutputKind::Counts); });
    }
    std::string MetricsCsv() const {
        return Locked([this] { return TableText(RunOutputKind::Metrics); });
    }
    // Every agent's decision so far, as --events writes them, without the comment line.
    std::string EventsCsv() const {
        return Locked([this] { return eventRows_.str(); });
    }

    py::dict ProvenanceOf() const {
        std::vector<const Scenario*> scenarioFiles;
        const WorldParams& params = run_.Params();
        if (params.OwnScenario && !TakesScenarioTable(params)) scenarioFiles.push_back(params.OwnScenario);
        std::optional<std::string> command;
        // Neither a world handed over in memory nor an intervention is something a command line gives.
        const bool ownWorldInMemory = params.OwnWorld && params.OwnWorld->Path.empty();
        if (!TakesScenarioTable(params) && !ownWorldInMemory && run_.Interventions() == 0)
            command = "groupsim-cli " + ReproducingArguments(params, run_.Seed());
        py::dict provenance = Provenance(command, scenarioFiles);
        provenance["interventions"] = run_.Interventions();
        return provenance;
    }

    py::array_t<int32_t> WorldGroups() const {
        const GroupGrid grid = Locked([this] { return run_.Groups(); });
        LoadNumpyApi();
        py::array_t<int32_t> groups({grid.Height, grid.Width});
        auto cells = groups.mutable_unchecked<2>();
        for (int y = 1; y <= grid.Height; ++y)
            for (int x = 1; x <= grid.Width; ++x) cells(y - 1, x - 1) = grid.At(x, y);
        return groups;
    }

    // Every agent's cell and group as the run stands, and the group it had when the run was set up: columns
    // agent, x, y, group and start_group, in the agents' order.
    py::dict AgentColumns() const {
        std::vector<TAgent> agents = Locked([this] {
            const World& world = run_.CurrentWorld();
            std::vector<TAgent> standing(size_t(world.Population));
            for (int32_t agent = 1; agent <= world.Population; ++agent)
                standing[size_t(agent - 1)] = world.Agents[agent];
            return standing;
        });
        LoadNumpyApi();
        const auto count = py::ssize_t(agents.size());
        py::array_t<int32_t> number(count), x(count), y(count), group(count), startGroup(count);
        for (py::ssize_t a = 0; a < count; ++a) {
            number.mutable_at(a) = int32_t(a + 1);
            x.mutable_at(a) = agents[size_t(a)].X;
            y.mutable_at(a) = agents[size_t(a)].Y;
            group.mutable_at(a) = agents[size_t(a)].Group;
            startGroup.mutable_at(a) = startGroups_[size_t(a)];
        }
        py::dict columns;
        columns["agent"] = number;
        columns["x"] = x;
        columns["y"] = y;
        columns["group"] = group;
        columns["start_group"] = startGroup;
        return columns;
    }

    // The worlds that --worlds writes, up to where the run stands: made again,
    // the same from the same seed and interventions, with the worlds kept. A
    // dict of `groups` (int8, [snapshot][y][x]) and each snapshot's `phases`, `rounds` and whether it was
    // taken right after an intervention (`interventions`).
    py::dict Worlds() const {
        const auto [point, interventions] =
            Locked([this] { return std::pair(run_.Point(), interventions_); });
        WorldSeries series;
        {
            py::gil_scoped_release unlocked;
            SingleRun again(request_, {.Watcher = &series});
            again.EnterPhase();
            MakeAgainWith(again, interventions, point);
        }
        LoadNumpyApi();
        py::array_t<int8_t> groups(
            {py::ssize_t(series.Count()), py::ssize_t(series.Height()), py::ssize_t(series.Width())});
        std::copy(series.Groups().begin(), series.Groups().end(), groups.mutable_data());
        py::dict worlds;
        worlds["groups"] = groups;
        worlds["phases"] = series.Phases();
        worlds["rounds"] = series.Rounds();
        worlds["interventions"] =
            std::vector<bool>(series.AfterIntervention().begin(), series.AfterIntervention().end());
        return worlds;
    }

    // The map at `cellPixels` pixels a cell, as --cell-pixels takes it; None: the panel's map.
    void MapPng(const std::string& path, const std::optional<std::string>& cellPixels) const {
        WritePicture(true, path, MapScale(cellPixels));
    }
    void ChartPng(const std::string& path) const { WritePicture(false, path, GroupsimPanelCellPixels); }

    // The animation is made as the run goes: the run is made again to its
    // end, the same from the same seed and interventions, with the animation watching.
    void Animation(const std::string& path, const std::string& frameDelay,
                   const std::optional<std::string>& cellPixels) const {
        const int frameDelayMs = ParseFrameDelay(frameDelay);
        const int scale = MapScale(cellPixels);
        const std::vector<Intervention> interventions = Locked([this] { return interventions_; });
        py::gil_scoped_release unlocked;
        OutputFile file(std::string(RunOutputOf(RunOutputKind::Animation).Keyword), path);
        AnimationOutput animation(file, frameDelayMs, scale);
        SingleRun again(request_, {.Watcher = &animation});
        if (!interventions.empty()) {
            again.EnterPhase();
            MakeAgainWith(again, interventions, interventions.back().Point);
        }
        again.Run();
        animation.Finish();
        file.Finish();
        file.Commit();
    }

private:
    // A call of SetGroups and where the run stood when it came, to make it again there.
    struct Intervention {
        RunPoint Point;
        std::vector<CellPos> Cells;
        int Group = 0;
    };

    // Makes `again`, not yet stepped, the run up to `point`, converting the
    // same cells at the same places between its rounds as this one did.
    static void MakeAgainWith(SingleRun& again, const std::vector<Intervention>& interventions,
                              const RunPoint& point) {
        for (const Intervention& intervention : interventions) {
            MakeAgainTo(again, intervention.Point);
            again.SetGroups(intervention.Cells, intervention.Group);
        }
        MakeAgainTo(again, point);
    }

    // Runs `use` holding the run's lock, with the GIL released while it waits
    // for the lock and while it holds it, since the thread that holds the lock
    // may be waiting for the GIL. `use` touches no Python object.
    template <class Use>
    std::invoke_result_t<Use&> Locked(Use use) const {
        py::gil_scoped_release unlocked;
        const std::lock_guard lock(mutex_);
        return use();
    }

    // The round last made, or the phase's round 0 before the first; the
    // model's own state goes on to the next phase as soon as one ends.
    const CountsTable::Row& LastRound() const { return run_.Counts().Rows().back(); }

    std::string TableText(RunOutputKind kind) const {
        std::ostringstream out;
        WriteRunText(RunOutputOf(kind), run_, out, "groupsim");
        const std::string text = out.str();
        return text.substr(text.find('\n') + 1);
    }

    // UsageError for a scale --cell-pixels would refuse for this run's world.
    int MapScale(const std::optional<std::string>& cellPixels) const {
        if (!cellPixels) return GroupsimPanelCellPixels;
        const int scale = ParseCellPixels(*cellPixels);
        CheckCellPixels(scale, request_.Params.Width, request_.Params.Height);
        return scale;
    }

    // The map or the chart, drawn by the picture library into `path`.
    void WritePicture(bool isMap, const std::string& path, int cellPixels) const {
        py::gil_scoped_release unlocked;
        const RunOutput& output = RunOutputOf(isMap ? RunOutputKind::MapPng : RunOutputKind::ChartPng);
        OutputFile file(std::string(output.Keyword), path);
        {
            const std::lock_guard lock(mutex_);
            WriteRunOutput(output, run_, file, "", cellPixels);
        }
        file.Finish();
        file.Commit();
    }

    RunRequest request_;
    std::ostringstream eventRows_;
    AgentEvents events_;
    SingleRun run_;
    std::vector<std::string> log_;
    std::vector<int32_t> startGroups_;         // of agents 1..Population, as the run was set up
    std::vector<Intervention> interventions_;  // every SetGroups so far, in order
    mutable std::mutex mutex_;
};

// GROUPSIM_MODULE_PICTURES: relative paths start from the module's directory.
std::vector<std::filesystem::path> PictureLibraryCandidates() {
    Dl_info module{};
    dladdr(reinterpret_cast<void*>(&PictureLibraryCandidates), &module);
    const std::filesystem::path directory = std::filesystem::path(module.dli_fname).parent_path();
    std::vector<std::filesystem::path> candidates;
    for (const char* path : GROUPSIM_MODULE_PICTURES) candidates.push_back(directory / path);
    return candidates;
}

uint32_t SeedOf(const std::optional<std::string>& seed) { return seed ? ParseSeed(*seed) : ClockSeed(); }

// A run set up from the options, not yet run.
std::unique_ptr<RunRecord> Model(const std::vector<GivenOption>& given,
                                 const std::optional<std::string>& seed,
                                 const std::optional<std::string>& initialWorld) {
    GivenModel model;
    uint32_t runSeed = 0;
    std::shared_ptr<const InitialWorld> ownWorld;
    {
        // A scenario file is read while the options are parsed, and other threads go on meanwhile.
        py::gil_scoped_release unlocked;
        for (const auto& [name, values] : given) {
            const ModelOption& option = OptionNamed(name);
            model.Claim(option);
            model.Add(ParseGiven(option, values.front()));
        }
        // The world as the package wrote it, in the CSV form --initial-world reads.
        if (initialWorld) {
            try {
                InitialWorld parsed = ParseWorldCsv(*initialWorld, "initial_world");
                parsed.Path.clear();  // no file: no command line gives it
                ownWorld = std::make_shared<const InitialWorld>(std::move(parsed));
            } catch (const std::runtime_error& error) {
                throw UsageError(std::string("initial_world: ") + error.what());
            }
            model.Params.OwnWorld = ownWorld.get();
            model.Params.Width = ownWorld->Groups.Width;
            model.Params.Height = ownWorld->Groups.Height;
        }
        CheckPopulation(model.Params);
        try {
            CheckOwnWorld(model.Params);
        } catch (const UsageError& error) {
            // Its message names the file of --initial-world, which an array has none of.
            const std::string_view message = error.what();
            const std::string_view file = "--initial-world: \"\" ";
            throw UsageError(message.starts_with(file)
                                 ? "initial_world: the array " + std::string(message.substr(file.size()))
                                 : std::string(message));
        }
        runSeed = SeedOf(seed);
    }
    return std::make_unique<RunRecord>(
        MakeRunRequest({.Model = std::move(model), .Seed = runSeed, .OwnWorld = std::move(ownWorld)}));
}

// Stops a sweep from the thread that emits its rows.
struct SweepCancelled {};

// How often a sweep looks for a signal that Python has to handle, and says how far it got.
constexpr auto SignalPoll = std::chrono::milliseconds(50);

// Runs the sweep on its own threads, while the calling thread, which holds
// no GIL, looks for Ctrl-C every SignalPoll and then calls `poll` with the GIL
// held. Ctrl-C drops the runs not yet started and joins the threads. Returns
// whether Ctrl-C stopped it, or a KeyboardInterrupt that `poll` raised; any
// other exception a signal handler or `poll` raised stops the runs the same
// way and is passed on.
bool RunCancellable(const SweepPlan& plan, RunNumbers numbers, unsigned jobs, bool roundMetrics,
                    const std::function<void(const SweepRun&, const RunResult&)>& emit,
                    const std::function<void()>& poll) {
    std::atomic<bool> cancelled = false;
    auto sweep = std::async(std::launch::async, [&] {
        RunSweep(
            plan, std::move(numbers), jobs,
            [&](const SweepRun& run, const RunResult& result) {
                if (cancelled) throw SweepCancelled{};
                emit(run, result);
            },
            roundMetrics);
    });
    const auto stop = [&] {
        cancelled = true;
        py::gil_scoped_release waiting;
        sweep.wait();
    };
    while (sweep.wait_for(SignalPoll) != std::future_status::ready) {
        py::gil_scoped_acquire locked;
        if (PyErr_CheckSignals() != 0) {
            stop();
            if (!PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) throw py::error_already_set();
            // The package raises it again, with the finished rows.
            PyErr_Clear();
            return true;
        }
        try {
            poll();
        } catch (const py::error_already_set& error) {
            stop();
            // Ctrl-C that came while `poll` ran Python code is Ctrl-C all the same.
            if (error.matches(PyExc_KeyboardInterrupt)) return true;
            throw;
        } catch (...) {
            stop();
            throw;
        }
    }
    try {
        sweep.get();
    } catch (const SweepCancelled&) {
        return true;
    }
    return false;
}

// A sweep's option beside the model's, as the command names it and its text: (--seeds, common).
using SweepSetting = std::pair<std::string, std::string>;

// The sweep's options as the package hands them over; `runs` is a --runs list.
SweepOptions GivenSweep(const std::vector<GivenOption>& given, const std::optional<std::string>& replications,
                        const std::optional<std::string>& jobs, const std::optional<std::string>& plan,
                        const std::optional<std::string>& runs, const std::vector<SweepSetting>& settings) {
    SweepOptions options = DefaultSweepOptions();
    for (const auto& [name, values] : given) {
        const ModelOption& option = OptionNamed(name);
        // Values of an option that takes ranges are read as the command reads its list, ranges and all.
        if (option.TakesRanges) {
            std::string list;
            for (const GivenValue& value : values) list += (list.empty() ? "" : ",") + value.first;
            GiveSweptText(options, option, list);
            continue;
        }
        if (values.size() == 1 && !values.front().second) {
            GiveSweptValues(options, option, ParseValues(option, {values.front().first}));
            continue;
        }
        ListedValues parsed(option);
        for (const GivenValue& value : values) parsed.Add(ParseGiven(option, value), value.first);
        GiveSweptValues(options, option, std::move(parsed).Take());
    }
    for (const auto& [name, text] : settings) {
        if (name == "--seeds")
            options.CommonSeeds = ParseCommonSeeds(text);
        else if (name == "--design")
            options.Experiment = ParseDesignSettings(text);
        else if (name == "--design-seed")
            options.DesignSeed = ParseSeed(text);
        else
            throw std::invalid_argument("a sweep has no setting " + name);
    }
    if (replications) {
        options.Replications = int(ParseCount("--replications", *replications, 1, MaxReplications));
        options.ReplicationsGiven = true;
    }
    if (jobs) options.Jobs = unsigned(ParseCount("--jobs", *jobs, 1, MaxJobs));
    if (plan) options.Design = ParseDesign("plan", *plan);
    if (runs) options.Runs = RunSelection::Listed(*runs);
    CheckExperiment(options);
    CheckDesign(options);
    CheckPopulations(options);
    return options;
}

// How many runs the sweep's selection holds; UsageError for listed runs
// beyond the plan, and for rows to resume from that hold more.
uint64_t SelectedCount(const SweepOptions& options, const SweepPlan& plan, uint64_t done) {
    CheckRunsInPlan(options.Runs, plan.Size());
    const uint64_t total = SelectedRunNumbers(options.Runs, plan.Size()).Count;
    if (done > total)
        throw UsageError("resume: the rows hold " + std::to_string(done) + " runs, more than the sweep's " +
                         std::to_string(total));
    return total;
}

// Where a sweep's tables came from, and its base seed.
py::dict SweepProvenance(const SweepOptions& options, uint32_t baseSeed) {
    bool scenarioTable = false;
    for (const SweptValues& swept : options.Swept)
        for (const OptionValue& value : swept.Values) {
            WorldParams params;
            value.Apply(params);
            scenarioTable = scenarioTable || TakesScenarioTable(params);
        }
    // A plan's command names no file of it, but its text is in the notes, as in the files' comment line.
    std::optional<std::string> command;
    if (!scenarioTable)
        command =
            "groupsim-cli sweep " + (options.Design ? SweepCommentText(options, baseSeed, GroupsimVersion())
                                                    : ReproducingSweepArguments(options, baseSeed));
    py::dict provenance = Provenance(command, ScenarioFiles(options));
    provenance["seed"] = baseSeed;
    return provenance;
}

// A sweep, or the rest of one whose first `done` runs an earlier, interrupted
// call made: the --out, --rounds and --round-metrics tables as CSV text,
// without their comment line, of the runs made now, and where they came
// from. `progress`, unless None, is called with the runs made so far and the
// runs this call makes: before the first run, then every SignalPoll when the
// first has grown.
py::dict Sweep(const std::vector<GivenOption>& given, const std::optional<std::string>& replications,
               const std::optional<std::string>& seed, const std::optional<std::string>& jobs, bool rounds,
               const std::optional<std::string>& plan, uint64_t done, const std::optional<std::string>& runs,
               const py::object& progress, const std::vector<SweepSetting>& settings, bool roundMetrics) {
    std::optional<SweepOptions> options;
    uint32_t baseSeed = 0;
    std::ostringstream runRows, roundRows, metricRows;
    uint64_t total = 0;
    std::atomic<uint64_t> made = 0;
    bool interrupted = false;
    {
        // Scenario files are read while the options are parsed; other threads go on meanwhile.
        py::gil_scoped_release unlocked;
        options.emplace(GivenSweep(given, replications, jobs, plan, runs, settings));
        baseSeed = SeedOf(seed);
        const SweepPlan sweepPlan(*options, baseSeed);
        const int columns = sweepPlan.GroupColumns();
        WriteRunHeader(runRows, columns, sweepPlan.HasPoints());
        if (rounds) WriteRoundsHeader(roundRows, columns);
        if (roundMetrics) WriteRoundMetricsHeader(metricRows, columns);
        total = SelectedCount(*options, sweepPlan, done);
        RunNumbers numbers = SelectedRunNumbers(options->Runs, sweepPlan.Size());
        for (uint64_t skipped = 0; skipped < done; ++skipped) numbers.Next();
        numbers.Count -= done;
        if (!progress.is_none()) {
            py::gil_scoped_acquire locked;
            progress(0, numbers.Count);
        }
        uint64_t shown = 0;
        interrupted = RunCancellable(
            sweepPlan, std::move(numbers), options->Jobs, roundMetrics,
            [&](const SweepRun& run, const RunResult& result) {
                WriteRunRow(runRows, run, result, columns);
                if (rounds) WriteRoundRows(roundRows, run, result.Counts, columns);
                if (roundMetrics) WriteRoundMetricsRows(metricRows, run, result.RoundMetrics, columns);
                ++made;
            },
            [&] {
                if (progress.is_none() || made == shown) return;
                shown = made;
                progress(shown, total - done);
            });
    }
    py::dict result = SweepProvenance(*options, baseSeed);
    result["runs"] = runRows.str();
    result["rounds"] = roundRows.str();
    result["round_metrics"] = metricRows.str();
    result["interrupted"] = interrupted;
    result["done"] = done + made;
    result["total"] = total;
    return result;
}

// What a sweep cut into parts needs before the parts go out, each to a call
// of Sweep with a --runs list of its own: the base seed, drawn from the clock
// here once when none is given, so that every part runs from it; the tables'
// header lines; the runs left after the first `done` of the selection, as
// ranges of run numbers; how many runs the selection holds; and where the
// tables come from. The options are checked here as every part reads them,
// so that a value refused is refused before any part goes out.
py::dict SweepOutline(const std::vector<GivenOption>& given, const std::optional<std::string>& replications,
                      const std::optional<std::string>& seed, const std::optional<std::string>& jobs,
                      const std::optional<std::string>& plan, const std::optional<std::string>& runs,
                      uint64_t done, const std::vector<SweepSetting>& settings) {
    std::optional<SweepOptions> options;
    uint32_t baseSeed = 0;
    std::ostringstream runHeader, roundHeader, metricHeader;
    uint64_t total = 0;
    std::vector<RunRange> left;
    {
        py::gil_scoped_release unlocked;
        options.emplace(GivenSweep(given, replications, jobs, plan, runs, settings));
        baseSeed = SeedOf(seed);
        const SweepPlan sweepPlan(*options, baseSeed);
        WriteRunHeader(runHeader, sweepPlan.GroupColumns(), sweepPlan.HasPoints());
        WriteRoundsHeader(roundHeader, sweepPlan.GroupColumns());
        WriteRoundMetricsHeader(metricHeader, sweepPlan.GroupColumns());
        total = SelectedCount(*options, sweepPlan, done);
        // The package gives a --runs list or none, never a shard.
        const std::vector<RunRange> selected = options->Runs.SelectsAll()
                                                   ? std::vector<RunRange>{{0, sweepPlan.Size() - 1}}
                                                   : options->Runs.ListedFrom(0);
        uint64_t skip = done;
        for (const RunRange& range : selected) {
            const uint64_t size = range.Last - range.First + 1;
            if (skip >= size) {
                skip -= size;
                continue;
            }
            left.push_back({range.First + skip, range.Last});
            skip = 0;
        }
    }
    py::dict result = SweepProvenance(*options, baseSeed);
    result["runs_header"] = runHeader.str();
    result["rounds_header"] = roundHeader.str();
    result["round_metrics_header"] = metricHeader.str();
    py::list ranges;
    for (const RunRange& range : left) ranges.append(py::make_tuple(range.First, range.Last));
    result["left"] = ranges;
    result["total"] = total;
    return result;
}

// Rows of a sweep that the package holds, the lines of its --out table and of
// its --rounds and --round-metrics tables (or none) without their header
// lines, checked against the sweep as --resume checks a file: those of the
// runs of `runs`, in order, each with its rounds. Throws UsageError naming
// `what` and the row.
void CheckSweepRows(const SweepPlan& plan, const RunSelection& runs, const std::string& what,
                    const std::vector<std::string>& rows, const std::vector<std::string>* roundRows,
                    const std::vector<std::string>* metricRows = nullptr) {
    RunNumbers numbers = SelectedRunNumbers(runs, plan.Size());
    size_t row = 0, roundRow = 0, metricRow = 0;
    const auto fail = [&](const std::string& problem) { throw UsageError(what + ": " + problem); };
    for (std::optional<uint64_t> number = numbers.Next(); number; number = numbers.Next(), ++row) {
        if (row == rows.size())
            fail("they end before run " + std::to_string(*number) + ", with " + std::to_string(row) +
                 " rows");
        const SweepRun run = plan.Run(*number);
        const std::string rowName = "row " + std::to_string(row + 1) + " of the runs: ";
        RunEnding ending;
        try {
            ending = CheckRunRow(plan, run, rows[row]);
        } catch (const MalformedRow& error) {
            fail(rowName + error.what());
        }
        if (metricRows) {
            RoundMetricsRowsCheck metrics(plan, run);
            try {
                for (; metricRow < metricRows->size() && metrics.IsOfRun((*metricRows)[metricRow]);
                     ++metricRow)
                    metrics.Add((*metricRows)[metricRow]);
                if (!metrics.Complete())
                    fail("the round metric rows of run " + std::to_string(run.Number) +
                         " end at round metric row " + std::to_string(metricRow + 1) +
                         ", before its every phase had a round");
                CheckSameRounds(run, ending, metrics.Rounds());
            } catch (const MalformedRow& error) {
                fail("round metric row " + std::to_string(metricRow + 1) + ": " + error.what());
            }
        }
        if (!roundRows) continue;
        RoundRowsCheck rounds(plan, run);
        try {
            for (; roundRow < roundRows->size() && rounds.IsOfRun((*roundRows)[roundRow]); ++roundRow)
                rounds.Add((*roundRows)[roundRow]);
        } catch (const MalformedRow& error) {
            fail("round row " + std::to_string(roundRow + 1) + ": " + error.what());
        }
        if (const int phase = rounds.UnfinishedPhase())
            fail("the round rows of run " + std::to_string(run.Number) + " end at round row " +
                 std::to_string(roundRow + 1) + ", before its " + PhaseName(phase) + " phase did");
        try {
            CheckSameEnding(run, ending, rounds.Ending());
        } catch (const MalformedRow& error) {
            fail(rowName + error.what());
        }
    }
    if (row < rows.size()) fail("row " + std::to_string(row + 1) + " of the runs is beyond their runs");
    if (roundRows && roundRow < roundRows->size())
        fail("round row " + std::to_string(roundRow + 1) + " is not of their runs");
    if (metricRows && metricRow < metricRows->size())
        fail("round metric row " + std::to_string(metricRow + 1) + " is not of their runs");
}

std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The sweep's plan of the package's arguments, with the runs that `runs` lists.
struct GivenPlan {
    SweepOptions Options;
    uint32_t BaseSeed;
    SweepPlan Plan;

    GivenPlan(const std::vector<GivenOption>& given, const std::optional<std::string>& replications,
              const std::string& seed, const std::optional<std::string>& plan, const std::string& runs,
              const std::vector<SweepSetting>& settings)
        : Options(GivenSweep(given, replications, std::nullopt, plan, runs, settings)),
          BaseSeed(ParseSeed(seed)),
          Plan(Options, BaseSeed) {
        CheckRunsInPlan(Options.Runs, Plan.Size());
    }
};

// The runs of a sweep, each set up on its own as the sweep sets it up, for
// the package's reporters, which look at the worlds of every run.
class SweepRuns {
public:
    SweepRuns(const std::vector<GivenOption>& given, const std::optional<std::string>& replications,
              const std::string& seed, const std::optional<std::string>& plan,
              const std::vector<SweepSetting>& settings)
        : options_(GivenSweep(given, replications, std::nullopt, plan, std::nullopt, settings)),
          plan_(options_, ParseSeed(seed)) {}

    // Run `number` of the sweep, set up, not yet run.
    std::unique_ptr<RunRecord> Record(uint64_t number) const {
        RunRequest request;
        {
            py::gil_scoped_release unlocked;
            const SweepRun run = plan_.Run(number);
            request.Params = run.Params;
            request.Seed = run.Seed;
            // The record outlives the plan, whose options own the scenario.
            if (const Scenario* scenario = run.Params.OwnScenario)
                request.SetScenario(std::make_shared<const Scenario>(*scenario));
        }
        return std::make_unique<RunRecord>(std::move(request), true);
    }

private:
    SweepOptions options_;
    SweepPlan plan_;
};

// The rows of a chunk of a sweep, as a worker returned them: the text of the
// --out table and of the --rounds and --round-metrics tables, or None,
// without their header lines.
void CheckChunkRows(const std::vector<GivenOption>& given, const std::optional<std::string>& replications,
                    const std::string& seed, const std::optional<std::string>& plan, const std::string& runs,
                    const std::string& rows, const std::optional<std::string>& roundRows,
                    const std::vector<SweepSetting>& settings, const std::optional<std::string>& metricRows) {
    py::gil_scoped_release unlocked;
    const GivenPlan sweep(given, replications, seed, plan, runs, settings);
    const std::vector<std::string> roundLines =
        roundRows ? TextLines(*roundRows) : std::vector<std::string>();
    const std::vector<std::string> metricLines =
        metricRows ? TextLines(*metricRows) : std::vector<std::string>();
    CheckSweepRows(sweep.Plan, sweep.Options.Runs, "the rows of runs " + runs, TextLines(rows),
                   roundRows ? &roundLines : nullptr, metricRows ? &metricLines : nullptr);
}

// A table's column as the package hands it over: its values as Python has them.
using GivenColumn = std::vector<py::object>;

bool IsNan(const py::handle& value) {
    return py::isinstance<py::float_>(value) && std::isnan(value.cast<double>());
}

// The text of a cell that the sweep wrote as a whole number, a share or a
// word: what pandas read back, written again. Anything else is written so
// that the checks refuse it.
std::string CellText(const py::handle& value, bool share) {
    if (value.is_none() || IsNan(value)) return "";
    if (py::isinstance<py::bool_>(value)) return "?";
    if (py::isinstance<py::str>(value)) {
        const std::string text = value.cast<std::string>();
        return text.find_first_of(",\r\n") == std::string::npos ? text : "?";
    }
    if (!py::isinstance<py::int_>(value) && !py::isinstance<py::float_>(value)) return "?";
    const double number = value.cast<double>();
    if (share) {
        std::ostringstream out;
        WriteShare(out, number);
        return out.str();
    }
    if (py::isinstance<py::int_>(value)) return py::str(value).cast<std::string>();
    if (number == std::floor(number) && std::fabs(number) < 1e15) return std::to_string(int64_t(number));
    return "?";
}

// Whether `value`, as pandas read it, is the cell the sweep wrote as `text`.
bool SameCell(const py::handle& value, std::string text) {
    if (text.size() >= 2 && text.front() == '"') {
        std::string unquoted;
        for (size_t i = 1; i + 1 < text.size(); ++i) {
            unquoted += text[i];
            if (text[i] == '"') ++i;
        }
        text = unquoted;
    }
    if (value.is_none() || IsNan(value)) return text.empty();
    if (py::isinstance<py::bool_>(value)) return false;
    if (py::isinstance<py::str>(value)) return value.cast<std::string>() == text;
    if (py::isinstance<py::int_>(value)) return py::str(value).cast<std::string>() == text;
    if (!py::isinstance<py::float_>(value)) return false;
    double written = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), written);
    return error == std::errc() && end == text.data() + text.size() && written == value.cast<double>();
}

// The fields of a sweep's row as it writes them: a scenario's name may hold commas, and is quoted then.
std::vector<std::string> RowFields(const std::string& row) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : row) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// The rows of a table, written again as the sweep writes them. In the --out
// table, the cells that the plan gives (the run's selections, replication,
// seed and settings) must be those of run `numbers` in turn and are written
// as the sweep writes them; the others are written from their values.
std::vector<std::string> TableRows(const SweepPlan& plan, const RunNumbers& numbers,
                                   const std::vector<std::string>& header, const std::string& expectedHeader,
                                   const std::vector<GivenColumn>& columns, bool runTable,
                                   const std::string& what, bool metricTable = false) {
    std::string headerLine;
    for (const std::string& name : header) headerLine += (headerLine.empty() ? "" : ",") + name;
    if (headerLine + '\n' != expectedHeader || columns.size() != header.size())
        throw UsageError(what + ": their columns are not those of the sweep's table");
    // A row: its label (number, selections, replication, point where it has one, seed), each phase's
    // rounds and stop rules, the counts, the settings beyond the panel, then
    // the spatial measures, the like share and the interface first.
    const auto beyondThePanel = [](const ModelOption* option) { return option->Captions.empty(); };
    const size_t settings = size_t(std::ranges::count_if(ModelColumns(), beyondThePanel));
    const size_t labelFields = ModelColumns().size() - settings + (plan.HasPoints() ? 4 : 3);
    const size_t settingsStart = labelFields + 4 + size_t(plan.GroupColumns());
    const size_t likeShare = settingsStart + settings;
    const size_t rowCount = columns.empty() ? 0 : columns.front().size();
    std::vector<std::string> rows;
    for (size_t row = 0; row < rowCount; ++row) {
        std::vector<std::string> planned;
        if (runTable) {
            const std::optional<uint64_t> number = numbers.Next();
            if (!number)
                throw UsageError(what + ": row " + std::to_string(row + 1) + " is beyond the sweep's runs");
            std::ostringstream written;
            const SweepRun run = plan.Run(*number);
            WriteRunLabel(written, run);
            WriteRunSettings(written, run.Params);
            planned = RowFields(written.str());
        }
        std::string text;
        for (size_t column = 0; column < columns.size(); ++column) {
            if (columns[column].size() != rowCount)
                throw UsageError(what + ": their columns differ in length");
            const py::handle value = columns[column][row];
            const bool fromPlan =
                runTable && (column < labelFields || (column >= settingsStart && column < likeShare));
            std::string cell;
            if (fromPlan) {
                const std::string& written =
                    planned[column < labelFields ? column : column - settingsStart + labelFields];
                if (!SameCell(value, written))
                    throw UsageError(what + ": row " + std::to_string(row + 1) + " is not of run " +
                                     planned[0] + " of this sweep (its " + header[column] + ")");
                cell = written;
            } else {
                const bool share =
                    metricTable ? header[column].starts_with("like_share") || header[column] == "interface"
                                : runTable && (column == likeShare || column == likeShare + 1);
                cell = CellText(value, share);
            }
            text += (column ? "," : "") + cell;
        }
        rows.push_back(std::move(text));
    }
    return rows;
}

// The finished tables that a sweep resumes from, as the package holds them:
// their column names and their columns, those of the --rounds table
// absent without rounds; the rows of the first runs of the sweep.
void CheckTableRows(const std::vector<GivenOption>& given, const std::optional<std::string>& replications,
                    const std::string& seed, const std::optional<std::string>& plan, const std::string& runs,
                    const std::vector<std::string>& header, const std::vector<GivenColumn>& columns,
                    const std::optional<std::vector<std::string>>& roundHeader,
                    const std::optional<std::vector<GivenColumn>>& roundColumns,
                    const std::vector<SweepSetting>& settings,
                    const std::optional<std::vector<std::string>>& metricHeader,
                    const std::optional<std::vector<GivenColumn>>& metricColumns) {
    std::optional<GivenPlan> sweep;
    {
        py::gil_scoped_release unlocked;
        sweep.emplace(given, replications, seed, plan, runs, settings);
    }
    std::ostringstream runHeader, roundsHeader, metricsHeader;
    WriteRunHeader(runHeader, sweep->Plan.GroupColumns(), sweep->Plan.HasPoints());
    WriteRoundsHeader(roundsHeader, sweep->Plan.GroupColumns());
    WriteRoundMetricsHeader(metricsHeader, sweep->Plan.GroupColumns());
    const std::string what = "resume: the rows";
    const std::vector<std::string> rows =
        TableRows(sweep->Plan, SelectedRunNumbers(sweep->Options.Runs, sweep->Plan.Size()), header,
                  runHeader.str(), columns, true, what);
    std::optional<std::vector<std::string>> roundRows;
    if (roundHeader && roundColumns)
        roundRows = TableRows(sweep->Plan, {}, *roundHeader, roundsHeader.str(), *roundColumns, false,
                              "resume: the round rows");
    std::optional<std::vector<std::string>> metricRows;
    if (metricHeader && metricColumns)
        metricRows = TableRows(sweep->Plan, {}, *metricHeader, metricsHeader.str(), *metricColumns, false,
                               "resume: the round metric rows", true);
    py::gil_scoped_release unlocked;
    CheckSweepRows(sweep->Plan, sweep->Options.Runs, what, rows, roundRows ? &*roundRows : nullptr,
                   metricRows ? &*metricRows : nullptr);
}

// The settings of a design sweep's runs as a plan, the CSV text that
// `groupsim-cli design` writes, and the seed that drew it: `seed`, or the
// clock's where the design draws and neither it nor --design-seed is given.
py::dict DesignPlan(const std::vector<GivenOption>& given, const std::optional<std::string>& seed,
                    const std::vector<SweepSetting>& settings) {
    std::ostringstream plan;
    uint32_t drawnFrom = 0;
    {
        py::gil_scoped_release unlocked;
        const SweepOptions options =
            GivenSweep(given, std::nullopt, std::nullopt, std::nullopt, std::nullopt, settings);
        if (!options.Experiment)
            throw UsageError(
                "design needs design= and a continuous range LOW..HIGH, such as threshold=\"0..2\"");
        const bool drawn = options.Experiment->Method == DesignMethod::Lhs ||
                           options.Experiment->Method == DesignMethod::Morris;
        drawnFrom = seed ? ParseSeed(*seed) : drawn && !options.DesignSeed ? ClockSeed() : 0;
        WriteDesignPlan(plan, options, drawnFrom);
    }
    py::dict result;
    result["plan"] = plan.str();
    result["seed"] = drawnFrom;
    return result;
}

// The indices of the outputs of a sweep's table, as `groupsim-cli analyze`
// gives them for its runs file: the sweep as the package hands it over
// (with its base seed, from which a design was drawn), the table's columns
// as numbers (NaN where a cell is none), and the analysis asked for. The
// rows as CSV text, the bootstrap's seed (the clock's when none is given),
// the notes, the runs missing as a --runs list and what they left out.
py::dict AnalyzeSweep(const std::vector<GivenOption>& given, const std::optional<std::string>& replications,
                      const std::string& seed, const std::optional<std::string>& plan,
                      const std::vector<SweepSetting>& settings, const std::vector<std::string>& names,
                      std::vector<std::vector<double>> columns,
                      const std::optional<std::vector<std::string>>& outputs, const std::string& bootstrap,
                      const std::optional<std::string>& bootstrapSeed, bool allowMissing) {
    std::ostringstream rows;
    AnalysisResult result;
    AnalysisRequest request;
    {
        py::gil_scoped_release unlocked;
        SweepOptions options = GivenSweep(given, replications, std::nullopt, plan, std::nullopt, settings);
        options.Seed = ParseSeed(seed);
        const AnalysisDesign design = DesignOfSweep(options);
        if (outputs) {
            if (outputs->empty()) throw UsageError("output: give the columns to analyse, or None");
            request.Outputs = *outputs;
        }
        request.Bootstrap.Resamples = int(ParseCount("bootstrap", bootstrap, 0, MaxResamples));
        request.Bootstrap.Seed = bootstrapSeed ? ParseSeed(*bootstrapSeed) : ClockSeed();
        request.AllowMissing = allowMissing;
        result = AnalyzeTable(design, {names, std::move(columns)}, request);
        WriteAnalysisCsv(rows, result.Rows);
    }
    py::dict analysis;
    analysis["rows"] = rows.str();
    analysis["seed"] = request.Bootstrap.Seed;
    analysis["notes"] = result.Notes;
    analysis["missing"] = RunRangesText(result.MissingRuns);
    analysis["left_out"] = result.LeftOutUnits;
    analysis["left_out_of"] = result.UnitName;
    return analysis;
}

// The table of model options, a dict a row, in the order of the command's options.
py::tuple ModelOptionTable() {
    py::list rows;
    for (const ModelOption& option : ModelOptions()) {
        py::dict row;
        row["name"] = std::string(option.Name);
        row["keyword"] = std::string(option.Keyword);
        row["column"] = std::string(option.Column);
        row["type"] = std::string(ColumnTypeName(option.Type));
        row["syntax"] = std::string(option.Syntax);
        row["default"] = std::string(option.Default);
        row["limits"] = option.Limits ? py::object(py::make_tuple(option.Limits->Least, option.Limits->Most,
                                                                  option.Limits->BelowMost))
                                      : py::object(py::none());
        py::list captions;
        for (std::string_view caption : option.Captions) captions.append(std::string(caption));
        row["captions"] = py::tuple(captions);
        row["ranges"] = option.TakesRanges;
        row["help"] = option.Help;
        row["description"] = std::string(option.Description);
        rows.append(row);
    }
    return py::tuple(rows);
}

}  // namespace
}  // namespace groupsim::python

PYBIND11_MODULE(_groupsim, module) {
    using namespace groupsim::python;
    module.attr("__version__") = GROUPSIM_VERSION;
    py::list colours;
    for (const uint32_t rgb : std::initializer_list<uint32_t> GROUPSIM_GROUP_COLOURS_RGB) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%06x", unsigned(rgb));
        colours.append(hex);
    }
    module.attr("COLOURS") = py::tuple(colours);
    module.attr("MODEL_OPTIONS") = ModelOptionTable();
    module.doc() = "The compiled core of groupsim: runs and sweeps of the model. Use the package groupsim.";
    // Python keeps its own signal handlers; the outputs' temporary files go when they are dropped.
    groupsim::runs::LeaveSignalHandlers();
    groupsim::runs::UsePictureLibrary(PictureLibraryCandidates());

    // pybind11 takes a void (*)(std::exception_ptr), so the pointer comes by value.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    py::register_exception_translator([](std::exception_ptr error) {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const groupsim::runs::UsageError& usage) {
            PyErr_SetString(PyExc_ValueError, usage.what());
        }
    });

    py::class_<RunRecord>(module, "RunRecord", "A run, carried out a round at a time or whole.")
        .def("copy", &RunRecord::Copy)
        .def("step", &RunRecord::StepRound)
        .def("set_groups", &RunRecord::SetGroups, py::arg("cells"), py::arg("group"))
        .def("run_to_end", &RunRecord::RunToEnd)
        .def_property_readonly("done", &RunRecord::Done)
        .def_property_readonly("round", &RunRecord::Round)
        .def_property_readonly("phase", &RunRecord::Phase)
        .def_property_readonly("changes", &RunRecord::Changes)
        .def_property_readonly("stop_rules", &RunRecord::StopRules)
        .def_property_readonly("seed", &RunRecord::Seed)
        .def_property_readonly("log", &RunRecord::Log)
        .def("provenance", &RunRecord::ProvenanceOf)
        .def("counts_csv", &RunRecord::CountsCsv)
        .def("metrics_csv", &RunRecord::MetricsCsv)
        .def("events_csv", &RunRecord::EventsCsv)
        .def("world", &RunRecord::WorldGroups)
        .def("agents", &RunRecord::AgentColumns)
        .def("worlds", &RunRecord::Worlds)
        .def("map_png", &RunRecord::MapPng, py::arg("path"), py::arg("cell_pixels"))
        .def("chart_png", &RunRecord::ChartPng, py::arg("path"))
        .def("animation", &RunRecord::Animation, py::arg("path"), py::arg("frame_delay_ms"),
             py::arg("cell_pixels"));
    py::class_<SweepRuns>(module, "SweepRuns", "The runs of a sweep, each set up on its own.")
        .def(py::init<const std::vector<GivenOption>&, const std::optional<std::string>&, const std::string&,
                      const std::optional<std::string>&, const std::vector<SweepSetting>&>(),
             py::arg("options"), py::arg("replications"), py::arg("seed"), py::arg("plan"),
             py::arg("settings"))
        .def("record", &SweepRuns::Record, py::arg("number"),
             "Run `number` of the sweep as a RunRecord, set up, not yet run.");
    module.def(
        "outputs",
        [] {
            std::vector<std::pair<std::string, std::string>> outputs;
            for (const RunOutput& output : RunOutputs())
                if (output.WrittenBy & ByModule) outputs.emplace_back(output.Option, output.Keyword);
            return outputs;
        },
        "The outputs of a run that Run gives: (the groupsim-cli option, the name of Run's attribute).");
    module.def("model", &Model, py::arg("options"), py::arg("seed"), py::arg("initial_world") = py::none(),
               "A run set up, not yet run: options are (--name, [(text, is_table)]) in the order given.");
    module.def(
        "sweep", &Sweep, py::arg("options"), py::arg("replications"), py::arg("seed"), py::arg("jobs"),
        py::arg("rounds"), py::arg("plan"), py::arg("done"), py::arg("runs") = py::none(),
        py::arg("progress") = py::none(), py::arg("settings") = std::vector<SweepSetting>(),
        py::arg("round_metrics") = false,
        "A sweep, or the rest of one after its first `done` runs, of every run or of the runs of a --runs "
        "list: a dict of the --out table and, when rounds is true, the --rounds table (and the "
        "--round-metrics table with round_metrics) as CSV text, the base seed, whether Ctrl-C stopped it, "
        "the runs done and planned, and where it came from. progress(made, count) is called as runs are "
        "made; settings are the sweep's own options as (--name, text), such as (--seeds, common).");
    module.def("sweep_outline", &SweepOutline, py::arg("options"), py::arg("replications"), py::arg("seed"),
               py::arg("jobs"), py::arg("plan"), py::arg("runs"), py::arg("done"),
               py::arg("settings") = std::vector<SweepSetting>(),
               "What a sweep cut into parts needs first: a dict of the base seed, the tables' header lines, "
               "the runs left after the first `done` as (first, last) ranges, the runs selected, and where "
               "the tables come from.");
    module.def(
        "design_plan", &DesignPlan, py::arg("options"), py::arg("seed"), py::arg("settings"),
        "The plan of a design sweep's runs as groupsim-cli design writes it: a dict of its CSV text and "
        "the seed that drew it.");
    module.def(
        "read_plan",
        [](const std::string& path) {
            std::string text;
            {
                py::gil_scoped_release unlocked;
                text = ReadDesignFile(path).Text;
            }
            return py::bytes(text);
        },
        py::arg("path"),
        "The text of the plan file at `path`, read and checked as sweep --plan reads it; ValueError with "
        "its message where the command refuses the file.");
    module.def(
        "analyze", &AnalyzeSweep, py::arg("options"), py::arg("replications"), py::arg("seed"),
        py::arg("plan"), py::arg("settings"), py::arg("names"), py::arg("columns"), py::arg("outputs"),
        py::arg("bootstrap"), py::arg("bootstrap_seed"), py::arg("allow_missing"),
        "The indices of a sweep's outputs as groupsim-cli analyze gives them: a dict of their CSV text, "
        "the notes, the runs missing and what they left out.");
    module.def(
        "check_chunk_rows", &CheckChunkRows, py::arg("options"), py::arg("replications"), py::arg("seed"),
        py::arg("plan"), py::arg("runs"), py::arg("rows"), py::arg("round_rows"),
        py::arg("settings") = std::vector<SweepSetting>(), py::arg("round_metric_rows") = py::none(),
        "Raises ValueError unless the text of the rows, and of the round rows and round metric rows unless "
        "None, is that of the runs of the --runs list `runs`, as the sweep writes them, without the header "
        "lines.");
    module.def(
        "check_table_rows", &CheckTableRows, py::arg("options"), py::arg("replications"), py::arg("seed"),
        py::arg("plan"), py::arg("runs"), py::arg("header"), py::arg("columns"), py::arg("round_header"),
        py::arg("round_columns"), py::arg("settings") = std::vector<SweepSetting>(),
        py::arg("metric_header") = py::none(), py::arg("metric_columns") = py::none(),
        "Raises ValueError unless the table of the column names `header` and the values `columns` (and the "
        "round table likewise, unless None) holds the rows of the runs of the --runs list `runs`, as "
        "pandas reads them from the sweep's text.");
}
