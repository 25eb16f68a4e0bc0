// _groupsim: the runs and sweeps of groupsim-cli for Python, through the same
// option table, model, tables and picture library. The package groupsim
// turns what it returns into pandas tables.

#include <dlfcn.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "animation_output.h"
#include "chart_recorder.h"
#include "counts_table.h"
#include "group_grid.h"
#include "metrics_table.h"
#include "model_options.h"
#include "output_file.h"
#include "picture_library.h"
#include "picture_output.h"
#include "random_generator.h"
#include "run_driver.h"
#include "scenario_file.h"
#include "selection_options.h"
#include "sweep.h"
#include "sweep_options.h"
#include "world.h"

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

// Shows the run as the log of groupsim-cli does, a line at a time.
class LogLines : public NullDisplay {
public:
    void AppendLog(std::string_view text) override { lines_.emplace_back(text); }
    std::vector<std::string>& Lines() { return lines_; }

private:
    std::vector<std::string> lines_;
};

// A finished run: what groupsim-cli would print and write of it, and the
// world and chart it leaves, for pictures drawn later.
class RunRecord {
public:
    RunRecord(GivenModel model, uint32_t seed) : model_(std::move(model)), seed_(seed) {
        world_ = std::make_unique<World>();
        RandomGenerator random(seed_);
        ChartRecorder recorder(*world_, log_);
        RunObservers observers;
        observers.Add(counts_);
        observers.Add(metrics_);
        RunDriver(*world_, model_.Params, random, recorder, &observers).Run();
        columns_ = recorder.Columns();
    }

    uint32_t Seed() const { return seed_; }
    const std::vector<std::string>& Log() { return log_.Lines(); }
    // The tables as --counts and --metrics write them, their comment line left out.
    std::string CountsCsv() const { return TableText(counts_); }
    std::string MetricsCsv() const { return TableText(metrics_); }

    py::array_t<int32_t> WorldGroups() const {
        GroupGrid grid;
        CopyGroups(*world_, grid);
        py::array_t<int32_t> groups({grid.Height, grid.Width});
        auto cells = groups.mutable_unchecked<2>();
        for (int y = 1; y <= grid.Height; ++y)
            for (int x = 1; x <= grid.Width; ++x) cells(y - 1, x - 1) = grid.At(x, y);
        return groups;
    }

    void MapPng(const std::string& path) const { WritePicture(true, path); }
    void ChartPng(const std::string& path) const { WritePicture(false, path); }

    // The animation is made as the run goes: the run is made again, the same
    // from the same seed, with the animation watching.
    void Animation(const std::string& path, const std::string& frameDelay) const {
        const int frameDelayMs = ParseFrameDelay(frameDelay);
        py::gil_scoped_release unlocked;
        OutputFile file("animation", path);
        AnimationOutput animation(file, frameDelayMs);
        auto world = std::make_unique<World>();
        RandomGenerator random(seed_);
        NullDisplay quiet;
        RunDriver(*world, model_.Params, random, quiet, &animation).Run();
        animation.Finish();
        file.Finish();
        file.Commit();
    }

private:
    template <class Table>
    static std::string TableText(const Table& table) {
        std::ostringstream out;
        table.WriteCsv(out, "groupsim");
        const std::string text = out.str();
        return text.substr(text.find('\n') + 1);
    }

    // The map or the chart, drawn by the picture library into `path`.
    void WritePicture(bool isMap, const std::string& path) const {
        py::gil_scoped_release unlocked;
        OutputFile file(isMap ? "map_png" : "chart_png", path);
        PictureOutput(isMap ? &file : nullptr, isMap ? nullptr : &file).Write(*world_, columns_);
        file.Finish();
        file.Commit();
    }

    GivenModel model_;
    uint32_t seed_;
    std::unique_ptr<World> world_;
    LogLines log_;
    CountsTable counts_;
    MetricsTable metrics_;
    std::vector<GroupsimChartColumn> columns_;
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

std::unique_ptr<RunRecord> Run(const std::vector<GivenOption>& given,
                               const std::optional<std::string>& seed) {
    // A scenario file is read while the options are parsed, and other threads go on meanwhile.
    py::gil_scoped_release unlocked;
    GivenModel model;
    for (const auto& [name, values] : given) {
        const ModelOption& option = OptionNamed(name);
        model.Claim(option);
        model.Add(ParseGiven(option, values.front()));
    }
    CheckPopulation(model.Params);
    const uint32_t runSeed = SeedOf(seed);
    return std::make_unique<RunRecord>(std::move(model), runSeed);
}

// Stops a sweep from the thread that emits its rows.
struct SweepCancelled {};

// How often a sweep looks for a signal that Python has to handle.
constexpr auto SignalPoll = std::chrono::milliseconds(50);

// Runs the sweep on its own threads, while the calling thread, which holds
// no GIL, looks for Ctrl-C every SignalPoll: then the runs not yet started
// are dropped, the threads joined and KeyboardInterrupt raised.
void RunCancellable(const SweepPlan& plan, RunNumbers numbers, unsigned jobs,
                    const std::function<void(const SweepRun&, const RunResult&)>& emit) {
    std::atomic<bool> cancelled = false;
    auto sweep = std::async(std::launch::async, [&] {
        RunSweep(plan, std::move(numbers), jobs, [&](const SweepRun& run, const RunResult& result) {
            if (cancelled) throw SweepCancelled{};
            emit(run, result);
        });
    });
    while (sweep.wait_for(SignalPoll) != std::future_status::ready) {
        py::gil_scoped_acquire locked;
        if (PyErr_CheckSignals() != 0) {
            cancelled = true;
            {
                py::gil_scoped_release waiting;
                sweep.wait();
            }
            throw py::error_already_set();
        }
    }
    sweep.get();
}

struct SweepTables {
    std::string Runs;    // as --out writes it, without its comment line
    std::string Rounds;  // as --rounds writes it, the same way; empty unless asked for
    uint32_t BaseSeed;
};

SweepTables Sweep(const std::vector<GivenOption>& given, const std::optional<std::string>& replications,
                  const std::optional<std::string>& seed, const std::optional<std::string>& jobs,
                  bool rounds) {
    // Scenario files are read while the options are parsed; other threads go on meanwhile.
    py::gil_scoped_release unlocked;
    SweepOptions options = DefaultSweepOptions();
    for (const auto& [name, values] : given) {
        const ModelOption& option = OptionNamed(name);
        std::vector<OptionValue> parsed;
        if (values.size() == 1 && !values.front().second)
            parsed = ParseValues(option, {values.front().first});
        else
            for (const GivenValue& value : values)
                AddValue(option, parsed, ParseGiven(option, value), value.first);
        GiveSweptValues(options, option, std::move(parsed));
    }
    if (replications)
        options.Replications = int(ParseCount("--replications", *replications, 1, MaxReplications));
    if (jobs) options.Jobs = unsigned(ParseCount("--jobs", *jobs, 1, MaxJobs));
    CheckPopulations(options);
    const uint32_t baseSeed = SeedOf(seed);
    const SweepPlan plan(options, baseSeed);

    const int columns = plan.GroupColumns();
    std::ostringstream runRows, roundRows;
    WriteRunHeader(runRows, columns);
    if (rounds) WriteRoundsHeader(roundRows, columns);
    RunCancellable(plan, SelectedRunNumbers(options.Runs, plan.Size()), options.Jobs,
                   [&](const SweepRun& run, const RunResult& result) {
                       WriteRunRow(runRows, run, result, columns);
                       if (rounds) WriteRoundRows(roundRows, run, result.Counts, columns);
                   });
    return {runRows.str(), roundRows.str(), baseSeed};
}

}  // namespace
}  // namespace groupsim::python

PYBIND11_MODULE(_groupsim, module) {
    using namespace groupsim::python;
    module.attr("__version__") = GROUPSIM_VERSION;
    module.doc() = "The compiled core of groupsim: runs and sweeps of the model. Use the package groupsim.";
    // Python keeps its own signal handlers; the outputs' temporary files go when they are dropped.
    groupsim::runs::LeaveSignalHandlers();
    groupsim::runs::UsePictureLibrary(PictureLibraryCandidates());

    py::register_exception_translator([](std::exception_ptr error) {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const groupsim::runs::UsageError& usage) {
            PyErr_SetString(PyExc_ValueError, usage.what());
        }
    });

    py::class_<RunRecord>(module, "RunRecord", "A finished run.")
        .def_property_readonly("seed", &RunRecord::Seed)
        .def_property_readonly("log", &RunRecord::Log)
        .def("counts_csv", &RunRecord::CountsCsv)
        .def("metrics_csv", &RunRecord::MetricsCsv)
        .def("world", &RunRecord::WorldGroups)
        .def("map_png", &RunRecord::MapPng, py::arg("path"))
        .def("chart_png", &RunRecord::ChartPng, py::arg("path"))
        .def("animation", &RunRecord::Animation, py::arg("path"), py::arg("frame_delay_ms"));
    module.def("run", &Run, py::arg("options"), py::arg("seed"),
               "One run: options are (--name, [(text, is_table)]) in the order given.");
    module.def(
        "sweep",
        [](const std::vector<GivenOption>& given, const std::optional<std::string>& replications,
           const std::optional<std::string>& seed, const std::optional<std::string>& jobs, bool rounds) {
            const SweepTables tables = Sweep(given, replications, seed, jobs, rounds);
            return py::make_tuple(py::str(tables.Runs), py::str(tables.Rounds), tables.BaseSeed);
        },
        py::arg("options"), py::arg("replications"), py::arg("seed"), py::arg("jobs"), py::arg("rounds"),
        "A sweep: the --out table and, when rounds is true, the --rounds table, as CSV text, and the base "
        "seed.");
}
