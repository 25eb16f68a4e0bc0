#include "ui/window/run_files.h"

#include "runs/output_set.h"
#include "runs/picture_output.h"
#include "runs/provenance.h"
#include "runs/quoted.h"
#include "runs/world_csv.h"

namespace groupsim::ui {
namespace {

std::string Comment(const LiveRun& run, const WorldParams& params, uint32_t seed) {
    std::string comment = runs::RunComment(params, seed);
    if (run.CurrentState() == LiveRun::State::Stopped)
        comment += " stopped=" + runs::ShellQuoted(run.StopLine());
    return comment;
}

}  // namespace

void SaveRunFile(const LiveRun& run, const WorldParams& params, uint32_t seed, const std::string& option,
                 const std::string& path) {
    runs::OutputSet outputs;
    if (params.OwnScenario) outputs.AddInput("--scenario", params.OwnScenario->Path);
    runs::OutputFile& file = outputs.Add(option, path);
    const runs::SingleRun& made = run.Run();
    if (option == "--map-png" || option == "--chart-png") {
        const bool map = option == "--map-png";
        runs::PictureOutput(map ? &file : nullptr, map ? nullptr : &file)
            .Write(made.CurrentWorld(), made.ChartColumns());
    } else if (option == "--counts") {
        made.Counts().WriteCsv(file.Stream(), Comment(run, params, seed));
    } else if (option == "--metrics") {
        made.Metrics().WriteCsv(file.Stream(), Comment(run, params, seed));
    } else if (option == "--world-csv") {
        runs::WriteWorldCsv(file.Stream(), made.Groups());
    } else {
        throw std::invalid_argument("no file of the run for " + option);
    }
    outputs.FinishAndCommit();
}

}  // namespace groupsim::ui
