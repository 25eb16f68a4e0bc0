#include "provenance.h"

#include "model_options.h"

namespace groupsim::runs {

const char* GroupsimVersion() { return GROUPSIM_VERSION; }

std::string ScenarioFileNote(const Scenario& scenario) {
    return "scenario=" + ShellQuoted(scenario.Path) + " sha256=" + scenario.Sha256 +
           " name=" + ShellQuoted(scenario.Name) + " groups=" + std::to_string(scenario.GroupCount);
}

std::string ProvenanceNotes(const std::string& version, const std::vector<const Scenario*>& scenarioFiles) {
    std::string notes;
    if (!version.empty()) notes = "groupsim=" + version;
    for (const Scenario* scenario : scenarioFiles) notes += (notes.empty() ? "" : " ") + ScenarioFileNote(*scenario);
    return notes;
}

}  // namespace groupsim::runs
