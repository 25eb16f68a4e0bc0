#include "runs/request/run_request.h"

#include <utility>

namespace groupsim::runs {

void RunRequest::SetScenario(std::shared_ptr<const Scenario> scenario) {
    ScenarioFile = std::move(scenario);
    Params.OwnScenario = ScenarioFile.get();
}

void RunRequest::SetWorld(std::shared_ptr<const InitialWorld> world) {
    WorldFile = std::move(world);
    Params.OwnWorld = WorldFile.get();
    if (WorldFile) {
        Params.Width = WorldFile->Groups.Width;
        Params.Height = WorldFile->Groups.Height;
    }
}

RunRequest MakeRunRequest(const RunArguments& arguments) {
    RunRequest request{
        .Params = arguments.Model.Params, .Seed = arguments.Seed, .ScenarioFile = {}, .WorldFile = {}};
    // The arguments' values own their scenario; the request keeps a copy of its own.
    if (const Scenario* scenario = arguments.Model.Params.OwnScenario)
        request.SetScenario(std::make_shared<const Scenario>(*scenario));
    // The world is read once, and never changed: copies share it.
    if (arguments.OwnWorld) request.SetWorld(arguments.OwnWorld);
    return request;
}

}  // namespace groupsim::runs
