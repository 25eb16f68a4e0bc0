#include "runs/request/run_arguments.h"

#include "runs/options/selection_options.h"

namespace groupsim::runs {

bool RunArguments::Take(ArgumentScanner& scanner) {
    if (scanner.Name() == "--seed") {
        Seed = ParseSeed(scanner.Value());
        return true;
    }
    const ModelOption* option = FindModelOption(scanner.Name());
    if (!option) return false;
    Model.Claim(*option);
    Model.Add(option->Parse(scanner.Value()));
    return true;
}

RunArguments ParseRunArguments(const std::vector<std::string>& args) {
    RunArguments run;
    ArgumentScanner scanner(args);
    while (scanner.Next())
        if (!run.Take(scanner)) scanner.RejectUnknown();
    CheckPopulation(run.Model.Params);
    return run;
}

}  // namespace groupsim::runs
