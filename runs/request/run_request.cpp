#include "runs/request/run_request.h"

#include <utility>

namespace groupsim::runs {

void RunRequest::SetScenario(std::shared_ptr<const Scenario> scenario) {
    ScenarioFile = std::move(scenario);
    Params.OwnScenario = ScenarioFile.get();
}

RunRequest MakeRunRequest(const RunArguments& arguments) {
    RunRequest request{.Params = arguments.Model.Params, .Seed = arguments.Seed, .ScenarioFile = {}};
    // The arguments' values own their scenario; the request keeps a copy of its own.
    if (const Scenario* scenario = arguments.Model.Params.OwnScenario)
        request.SetScenario(std::make_shared<const Scenario>(*scenario));
    return request;
}

}  // namespace groupsim::runs
