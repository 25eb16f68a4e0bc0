/*
 * Builds the text that ties a result file to the run or sweep it came from, as space-separated
 * key=value notes. RunComment puts the reproducing command before " # " and the notes after it, so
 * a shell given the whole line runs the command and ignores the notes. Paths, names and design
 * text pass through ShellQuoted, while hashes and counts go in bare.
 */
#include "runs/files/provenance.h"

#include "model/initial_world.h"
#include "runs/options/model_options.h"

namespace groupsim::runs {

const char* GroupsimVersion() { return GROUPSIM_VERSION; }

std::string ScenarioFileNote(const Scenario& scenario) {
    return "scenario=" + ShellQuoted(scenario.Path) + " sha256=" + scenario.Sha256 +
           " name=" + ShellQuoted(scenario.Name) + " groups=" + std::to_string(scenario.GroupCount);
}

std::string ReproducingArguments(const WorldParams& params, uint32_t seed) {
    std::string arguments = ModelArguments(params);
    // A world with an empty path has no file to name, so the option is left out.
    if (params.OwnWorld && !params.OwnWorld->Path.empty())
        arguments += " --initial-world " + ShellQuoted(params.OwnWorld->Path);
    return arguments + " --seed " + std::to_string(seed);
}

std::string RunComment(const WorldParams& params, uint32_t seed, int interventions) {
    std::vector<const Scenario*> scenarioFiles;
    // A run has at most one scenario of its own; with none, the list stays empty and no scenario
    // note appears.
    if (params.OwnScenario) scenarioFiles.push_back(params.OwnScenario);
    std::string notes = ProvenanceNotes(GroupsimVersion(), scenarioFiles);
    if (params.OwnWorld && !params.OwnWorld->Path.empty())
        notes +=
            " initial_world=" + ShellQuoted(params.OwnWorld->Path) + " sha256=" + params.OwnWorld->Sha256;
    // Zero interventions add nothing; two add " intervened=2" at the end of the notes.
    if (interventions > 0) notes += " intervened=" + std::to_string(interventions);
    return "groupsim-cli " + ReproducingArguments(params, seed) + " # " + notes;
}

std::string DesignNote(const SweepDesign& design) {
    return "plan=" + ShellQuoted(design.Path) + " sha256=" + design.Sha256 +
           " text=" + ShellQuoted(design.Text);
}

std::string ProvenanceNotes(const std::string& version, const std::vector<const Scenario*>& scenarioFiles,
                            const SweepDesign* design) {
    std::string notes;
    // Puts a space only between notes, so with an empty version the text starts directly with
    // "scenario=" or "plan=".
    const auto add = [&notes](const std::string& note) { notes += (notes.empty() ? "" : " ") + note; };
    if (!version.empty()) add("groupsim=" + version);
    for (const Scenario* scenario : scenarioFiles) add(ScenarioFileNote(*scenario));
    if (design) add(DesignNote(*design));
    return notes;
}

}  // namespace groupsim::runs
