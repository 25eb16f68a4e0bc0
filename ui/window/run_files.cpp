/*
 * Names and writes the files that the window saves from a run. SaveRunFile checks that the output
 * is one the window may write afterwards, then writes it through an output set that is committed
 * last. The other functions help to choose the path: a suggested name built from scenario or
 * condition, seed and output, an extension added where it is lacking, and the folder in which the
 * scenario files lie.
 */
#include "ui/window/run_files.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "runs/files/output_set.h"
#include "runs/files/provenance.h"
#include "runs/options/quoted.h"
#include "runs/records/run_outputs.h"

namespace groupsim::ui {
namespace {

std::string Comment(const LiveRun& run, const WorldParams& params, uint32_t seed) {
    std::string comment = runs::RunComment(params, seed);
    // Only a run that was stopped gets this; one that is done keeps the plain run comment.
    if (run.CurrentState() == LiveRun::State::Stopped)
        comment += " stopped=" + runs::ShellQuoted(run.StopLine());
    return comment;
}

// Letters, digits and points kept, every run of anything else one hyphen.
std::string FileNamePart(std::string_view text) {
    // "4 (polarized)" becomes "4-polarized": the blank and the bracket share one hyphen, and the
    // one left by the closing bracket is cut off at the end. Nothing is put before the first kept
    // character, so text without any gives an empty part.
    std::string part;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.')
            part += c;
        else if (!part.empty() && part.back() != '-')
            part += '-';
    }
    while (!part.empty() && part.back() == '-') part.pop_back();
    return part;
}

}  // namespace

std::string SuggestedFileName(const WorldParams& params, uint32_t seed, const runs::RunOutput& output) {
    std::string run;
    // A scenario of one's own takes the place of the condition. Only the last extension goes: "two
    // groups.v2.txt" gives "two-groups.v2".
    if (params.OwnScenario)
        run = std::filesystem::path(params.OwnScenario->Path).stem().string();
    else
        for (const Selection& selection : Selections())
            if (selection.Field == &WorldParams::Condition)
                run = std::string(selection.Items[size_t(params.Condition)].Caption);
    const std::string part = FileNamePart(run);
    // An empty part takes its hyphen with it, leaving "groupsim-seed7-" and the output's default
    // name.
    return "groupsim-" + (part.empty() ? "" : part + "-") + "seed" + std::to_string(seed) + "-" +
           runs::DefaultFileName(output);
}

std::string WithExtension(const std::string& path, const std::string& extension) {
    const auto lower = [](std::string text) {
        std::ranges::transform(text, text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return text;
    };
    // The length is compared first because the subtraction would wrap around for a path shorter
    // than the extension. "Map.PNG" stays as it is for ".png", while "map" becomes "map.png".
    if (path.size() >= extension.size() &&
        lower(path.substr(path.size() - extension.size())) == lower(extension))
        return path;
    return path + extension;
}

std::filesystem::path ScenarioFolder(const std::filesystem::path& programFolder) {
    const std::filesystem::path installed =
        programFolder / GROUPSIM_DATA_FROM_PROGRAMS / "groupsim" / "scenarios";
    // With an error code, a folder that cannot be looked up counts as absent and the sources'
    // folder is returned, where the other overload would throw.
    std::error_code error;
    if (std::filesystem::is_directory(installed, error)) return installed.lexically_normal();
    return GROUPSIM_SOURCE_SCENARIOS;
}

void SaveRunFile(const LiveRun& run, const WorldParams& params, uint32_t seed, const std::string& option,
                 const std::string& path, PaletteName palette) {
    const runs::RunOutput* output = runs::FindRunOutput(option);
    // WrittenBy is a set of flags, tested for the window's. Outputs written as the run goes cannot
    // be made from a finished one. The exception is a std::logic_error, so a handler for
    // std::runtime_error does not catch it.
    if (!output || !(output->WrittenBy & runs::ByWindow) ||
        output->Writing == runs::RunOutputWriting::AsItGoes)
        throw std::invalid_argument("no file of the run for " + option);
    runs::OutputSet outputs;
    if (params.OwnScenario) outputs.AddInput("--scenario", params.OwnScenario->Path);
    runs::OutputFile& file = outputs.Add(option, path);
    runs::WriteRunOutput(*output, run.Run(), file, Comment(run, params, seed), GroupsimPanelCellPixels,
                         int(palette));
    // Reached only when the writing has not thrown, so a failed write is never committed.
    outputs.FinishAndCommit();
}

}  // namespace groupsim::ui
