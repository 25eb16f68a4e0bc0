#pragma once

#include <string>
#include <vector>

#include "model/parameters.h"
#include "model/scenario.h"
#include "runs/sweeps/sweep_design.h"

namespace groupsim::runs {

// The version of groupsim that writes files now.
const char* GroupsimVersion();

// What names a scenario file beyond its path: "scenario=PATH sha256=HEX
// name=NAME groups=G", the values quoted for a shell. Enough to check what
// was run with it without opening the file, which may have changed or gone since.
std::string ScenarioFileNote(const Scenario& scenario);

// The options that reproduce a run of `params` with `seed`, quoted for a shell.
std::string ReproducingArguments(const WorldParams& params, uint32_t seed);

// The comment line of a run's CSV files, without its "# ": the command that
// reproduces the run and the notes of where the file came from.
// A run intervened on (SingleRun::SetGroups) says so: "intervened=N" among
// the notes, N the number of interventions.
std::string RunComment(const WorldParams& params, uint32_t seed, int interventions = 0);

// What names a design: "plan=PATH sha256=HEX text=TEXT", the design's whole
// CSV text, quoted for a shell, so that the files of its sweep can be
// checked and finished without it.
std::string DesignNote(const SweepDesign& design);

// Where a CSV file came from, written after the command in its comment line
// as a shell comment: "groupsim=VERSION", then a ScenarioFileNote for each
// scenario file and the DesignNote of a design. `version` is empty for files
// of versions that wrote no notes.
std::string ProvenanceNotes(const std::string& version, const std::vector<const Scenario*>& scenarioFiles,
                            const SweepDesign* design = nullptr);

}  // namespace groupsim::runs
