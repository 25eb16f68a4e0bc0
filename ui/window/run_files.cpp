#include "ui/window/run_files.h"

#include <stdexcept>

#include "runs/files/output_set.h"
#include "runs/files/provenance.h"
#include "runs/options/quoted.h"
#include "runs/records/run_outputs.h"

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
    const runs::RunOutput* output = runs::FindRunOutput(option);
    if (!output || !(output->WrittenBy & runs::ByWindow) ||
        output->Writing == runs::RunOutputWriting::AsItGoes)
        throw std::invalid_argument("no file of the run for " + option);
    runs::OutputSet outputs;
    if (params.OwnScenario) outputs.AddInput("--scenario", params.OwnScenario->Path);
    runs::OutputFile& file = outputs.Add(option, path);
    runs::WriteRunOutput(*output, run.Run(), file, Comment(run, params, seed));
    outputs.FinishAndCommit();
}

}  // namespace groupsim::ui
