// The page's experiments, compiled to WebAssembly and loaded by each worker
// of the page's pool: a sweep's options read as groupsim-cli sweep reads
// them, its plan, and the rows of the runs the page hands a worker, written
// by the code that writes the command's files. The page joins the rows in
// run order; one worker also writes the files' first lines and analyses the
// finished runs file as groupsim-cli analyze does.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runs/analysis/sweep_analysis.h"
#include "runs/files/provenance.h"
#include "runs/options/argument_scanner.h"
#include "runs/options/selection_options.h"
#include "runs/sweeps/experiment_design.h"
#include "runs/sweeps/sweep.h"
#include "runs/sweeps/sweep_experiment.h"
#include "runs/sweeps/sweep_lines.h"
#include "runs/sweeps/sweep_options.h"
#include "web/session_answers.h"

namespace groupsim::web {
namespace {

using namespace runs;

// The most runs the page plans, and the most world cells over all of them:
// beyond these, a sweep belongs to groupsim-cli on a machine of its own.
constexpr uint64_t MaxPageRuns = 100000;
constexpr uint64_t MaxPageCells = 500000000;

// The options of `groupsim-cli sweep` that say what the sweep runs; the
// files, jobs, shards and resuming are the page's to choose.
SweepOptions ParsePageSweep(const std::vector<std::string>& args) {
    SweepOptions options = DefaultSweepOptions();
    ArgumentScanner scanner(args);
    while (scanner.Next()) {
        const std::string& name = scanner.Name();
        if (const ModelOption* option = FindModelOption(name)) {
            GiveSweptText(options, *option, scanner.Value());
        } else if (name == "--design") {
            options.Experiment = ParseDesignSettings(scanner.Value());
        } else if (name == "--design-seed") {
            options.DesignSeed = ParseSeed(scanner.Value());
        } else if (name == "--replications") {
            options.Replications = int(ParseCount(name, scanner.Value(), 1, MaxReplications));
            options.ReplicationsGiven = true;
        } else if (name == "--seeds") {
            options.CommonSeeds = ParseCommonSeeds(scanner.Value());
        } else if (name == "--seed") {
            options.Seed = ParseSeed(scanner.Value());
        } else if (name == "--plan") {
            const std::string path = scanner.Value();
            if (path.empty()) throw UsageError("--plan needs a file name");
            options.Design = ReadDesignFile(path);
        } else {
            scanner.RejectUnknown();
        }
    }
    if (!options.Seed) throw UsageError("the page's sweep needs --seed");
    CheckExperiment(options);
    CheckDesign(options);
    CheckPopulations(options);
    return options;
}

class ExperimentSession : public SessionAnswers {
public:
    void ClearArguments() { arguments_.clear(); }
    void AddArgument(const char* argument, size_t length) { arguments_.emplace_back(argument, length); }

    // Reads the arguments and plans the sweep; false, with Message(), when
    // the command would refuse them or the page will not run so many.
    bool Prepare() {
        plan_.reset();
        options_.reset();
        return Try([this] {
            options_ = std::make_unique<SweepOptions>(ParsePageSweep(arguments_));
            plan_ = std::make_unique<SweepPlan>(*options_, *options_->Seed);
            const std::string instead = "; run it with: " + Command();
            if (plan_->Size() > MaxPageRuns)
                throw UsageError("the sweep plans " + std::to_string(plan_->Size()) +
                                 " runs, more than the page's " + std::to_string(MaxPageRuns) + instead);
            uint64_t cells = 0;
            for (uint64_t k = 0; k < plan_->Size(); ++k) {
                const WorldParams params = plan_->Run(k).Params;
                cells += uint64_t(params.Width) * uint64_t(params.Height);
            }
            if (cells > MaxPageCells)
                throw UsageError("the sweep's runs hold " + std::to_string(cells) +
                                 " world cells in all, more than the page's " + std::to_string(MaxPageCells) +
                                 instead);
        });
    }

    uint64_t Size() const { return plan_->Size(); }

    // The command that writes the sweep's files, as the page offers them.
    std::string Command() const {
        return "groupsim-cli sweep " + ReproducingSweepArguments(*options_, *options_->Seed);
    }

    // The first lines of the files: the comment line, then the header of
    // the runs file (0), the rounds file (1) or the round metrics (2).
    const char* Header(int file) {
        return Text([&](std::ostream& out) {
            out << SweepCommentLine(*options_, *options_->Seed, GroupsimVersion());
            const int columns = plan_->GroupColumns();
            if (file == 0) WriteRunHeader(out, columns, plan_->HasPoints());
            if (file == 1) WriteRoundsHeader(out, columns);
            if (file == 2) WriteRoundMetricsHeader(out, columns);
        });
    }

    // Makes run `number` of the plan and keeps its rows for RunRows.
    bool Run(uint64_t number, bool rounds, bool roundMetrics) {
        return Try([&] {
            const SweepRun run = plan_->Run(number);
            const RunResult result = RunOnce(run.Params, run.Seed, roundMetrics);
            const int columns = plan_->GroupColumns();
            std::ostringstream out;
            WriteRunRow(out, run, result, columns);
            rows_[0] = std::move(out).str();
            rows_[1].clear();
            rows_[2].clear();
            if (rounds) {
                std::ostringstream more;
                WriteRoundRows(more, run, result.Counts, columns);
                rows_[1] = std::move(more).str();
            }
            if (roundMetrics) {
                std::ostringstream more;
                WriteRoundMetricsRows(more, run, result.RoundMetrics, columns);
                rows_[2] = std::move(more).str();
            }
        });
    }
    const char* RunRows(int file) const { return rows_[file].c_str(); }

    // The analysis of groupsim-cli analyze of the runs file `csv` of this
    // sweep, bootstrapped from `seed`, as CSV; false with Message() where it
    // refuses.
    bool Analyze(const std::string& csv, uint32_t seed) {
        return Try([&] {
            const AnalysisDesign design = DesignOfSweep(*options_);
            AnalysisRequest request;
            request.Bootstrap.Seed = seed;
            std::vector<std::string> columns = {"run", "replication", "point"};
            columns.insert(columns.end(), design.Inputs.begin(), design.Inputs.end());
            columns.insert(columns.end(), request.Outputs.begin(), request.Outputs.end());
            const AnalysisResult result =
                AnalyzeTable(design, ReadAnalysisTable(csv, "the runs file", columns), request);
            std::ostringstream out;
            WriteAnalysisCsv(out, result.Rows);
            analysis_ = std::move(out).str();
        });
    }
    const char* Analysis() const { return analysis_.c_str(); }

    // The options that the design's ranges and the lists vary, one a line:
    // the column's name, the run file's column and the number of values (0 for a range).
    const char* Inputs() {
        return Text([&](std::ostream& out) {
            for (const SweptValues& swept : options_->Swept) {
                if (swept.Range)
                    out << swept.Option->Column << "\t0\n";
                else if (swept.Values.size() > 1)
                    out << swept.Option->Column << '\t' << swept.Values.size() << '\n';
            }
            if (options_->Design)
                for (const ModelOption* column : options_->Design->Columns)
                    out << column->Column << "\tplan\n";
        });
    }

    const char* CommandText() { return Text(Command()); }

private:
    std::vector<std::string> arguments_;
    std::unique_ptr<SweepOptions> options_;
    std::unique_ptr<SweepPlan> plan_;  // after the options it holds on to
    std::string rows_[3];
    std::string analysis_;
};

ExperimentSession& Session() {
    static ExperimentSession session;
    return session;
}

}  // namespace
}  // namespace groupsim::web

using groupsim::web::Session;

extern "C" {

EMSCRIPTEN_KEEPALIVE void groupsim_sweep_clear_arguments() { Session().ClearArguments(); }
EMSCRIPTEN_KEEPALIVE void groupsim_sweep_add_argument(const char* argument, size_t length) {
    Session().AddArgument(argument, length);
}
// 1 when the arguments make a sweep the page runs; 0, with groupsim_sweep_message, when not.
EMSCRIPTEN_KEEPALIVE int groupsim_sweep_prepare() { return Session().Prepare(); }
EMSCRIPTEN_KEEPALIVE const char* groupsim_sweep_message() { return Session().Message(); }
EMSCRIPTEN_KEEPALIVE double groupsim_sweep_size() { return double(Session().Size()); }
EMSCRIPTEN_KEEPALIVE const char* groupsim_sweep_command() { return Session().CommandText(); }
EMSCRIPTEN_KEEPALIVE const char* groupsim_sweep_inputs() { return Session().Inputs(); }
EMSCRIPTEN_KEEPALIVE const char* groupsim_sweep_header(int file) { return Session().Header(file); }
EMSCRIPTEN_KEEPALIVE int groupsim_sweep_run(double number, int rounds, int roundMetrics) {
    return Session().Run(uint64_t(number), rounds != 0, roundMetrics != 0);
}
EMSCRIPTEN_KEEPALIVE const char* groupsim_sweep_rows(int file) { return Session().RunRows(file); }
EMSCRIPTEN_KEEPALIVE int groupsim_sweep_analyze(const char* csv, size_t length, double seed) {
    return Session().Analyze(std::string(csv, length), uint32_t(seed));
}
EMSCRIPTEN_KEEPALIVE const char* groupsim_sweep_analysis() { return Session().Analysis(); }
}
