/*
 * Gathers the options of one run into parameters, seed and initial world. Take handles one option
 * at a time, and ParseRunArguments loops over it.
 */
#include "runs/request/run_arguments.h"

#include "runs/options/selection_options.h"
#include "runs/records/world_csv.h"

namespace groupsim::runs {

bool RunArguments::Take(ArgumentScanner& scanner) {
    if (scanner.Name() == "--seed") {
        Seed = ParseSeed(scanner.Value());
        return true;
    }
    if (scanner.Name() == "--initial-world") {
        const std::string path = scanner.Value();
        if (path.empty()) throw UsageError("--initial-world needs a file name");
        try {
            OwnWorld = std::make_shared<const InitialWorld>(ReadWorldCsv(path));
        } catch (const std::runtime_error& error) {
            throw UsageError(std::string("--initial-world: ") + error.what());
        }
        // A plain pointer into what `OwnWorld` holds: parameters copied out of here are valid only
        // while some shared owner keeps the world.
        Model.Params.OwnWorld = OwnWorld.get();
        Model.Params.Width = OwnWorld->Groups.Width;
        Model.Params.Height = OwnWorld->Groups.Height;
        return true;
    }
    const ModelOption* option = FindModelOption(scanner.Name());
    // The value is left unread, so a caller can try the option as one of its own.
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
    // These checks wait for the last option, since a later one may still change the size or the
    // scenario.
    CheckPopulation(run.Model.Params);
    CheckOwnWorld(run.Model.Params);
    return run;
}

}  // namespace groupsim::runs
