#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "model/initial_world.h"
#include "model/parameters.h"
#include "model/scenario.h"
#include "runs/request/run_arguments.h"

namespace groupsim::runs {

// What makes one run, however it was given: the model's parameters, the
// seed, and a scenario file's content as it was read, once. Copies share
// the scenario, so the parameters of every copy stay valid and every run
// made from it runs what was read, whatever became of the file since.
struct RunRequest {
    WorldParams Params;            // Params.OwnScenario is ScenarioFile.get()
    std::optional<uint32_t> Seed;  // none: the program picks one for each run
    std::shared_ptr<const Scenario> ScenarioFile;

    std::shared_ptr<const InitialWorld> WorldFile;  // Params.OwnWorld is WorldFile.get()

    // Keeps `scenario` in place of the condition's, or drops the one kept for a null one.
    void SetScenario(std::shared_ptr<const Scenario> scenario);
    // Keeps `world` in place of the drawn first world, and takes its size;
    // drops the one kept for a null one.
    void SetWorld(std::shared_ptr<const InitialWorld> world);
};

// The request that command-line options give; their scenario is read already.
RunRequest MakeRunRequest(const RunArguments& arguments);

}  // namespace groupsim::runs
