/*
 * Reads --seed itself and looks any other name up among the model options, claiming the option
 * before its value is parsed and added.
 */
#include "runs/run_arguments.h"

#include "runs/selection_options.h"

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

}  // namespace groupsim::runs
