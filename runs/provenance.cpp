/*
 * Builds the text that ties an output to its inputs, as key=value fields parted by blanks: the
 * program version, each scenario file and the sweep plan, with paths, names and the plan's text
 * shell-quoted.
 */
#include "provenance.h"

#include "model_options.h"

namespace groupsim::runs {

const char* GroupsimVersion() { return GROUPSIM_VERSION; }

std::string ScenarioFileNote(const Scenario& scenario) {
    return "scenario=" + ShellQuoted(scenario.Path) + " sha256=" + scenario.Sha256 +
           " name=" + ShellQuoted(scenario.Name) + " groups=" + std::to_string(scenario.GroupCount);
}

std::string DesignNote(const SweepDesign& design) {
    return "plan=" + ShellQuoted(design.Path) + " sha256=" + design.Sha256 + " text=" + ShellQuoted(design.Text);
}

std::string ProvenanceNotes(const std::string& version, const std::vector<const Scenario*>& scenarioFiles,
                            const SweepDesign* design) {
    std::string notes;
    // The blank goes in only once notes holds text, so an empty version leaves none in front.
    const auto add = [&notes](const std::string& note) { notes += (notes.empty() ? "" : " ") + note; };
    if (!version.empty()) add("groupsim=" + version);
    for (const Scenario* scenario : scenarioFiles) add(ScenarioFileNote(*scenario));
    if (design) add(DesignNote(*design));
    return notes;
}

}  // namespace groupsim::runs
