/*
 * Writes the settings of a design sweep as a plan and starts no run. DesignCommand first refuses
 * options that only a sweep can use, then has ParseSweepOptions read the same arguments, settles
 * the seed and passes stream, options and seed to WriteDesignPlan. Output goes through one
 * OutputSet, and FinishAndCommit comes last on both successful paths. Problems leave as
 * exceptions, so a return from here means status 0.
 */
#include "cli/design_command.h"

#include <iostream>

#include "cli/options.h"
#include "cli/sweep_arguments.h"
#include "model/random_generator.h"
#include "runs/files/output_set.h"
#include "runs/sweeps/sweep_experiment.h"

namespace groupsim::cli {
using namespace runs;
namespace {

// What design takes besides the model's options: all that says which points
// the design has, and where the plan goes. The rest of sweep's options say
// how the runs are run, which a plan leaves to the sweep of it.
bool IsDesignOption(const std::string& name) {
    return FindModelOption(name) || name == "--design" || name == "--design-seed" || name == "--seed" ||
           name == "--out" || name == "--help";
}

}  // namespace

int DesignCommand(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        // Cuts "--seed=5" to "--seed". Without an equals sign find gives npos, and substr then
        // keeps the whole argument.
        const std::string name = arg.substr(0, arg.find('='));
        // This has to come before ParseSweepOptions, which knows sweep's other options too.
        // Separate values such as "lhs:8" have no leading dashes and pass on to the parser.
        if (name.starts_with("--") && !IsDesignOption(name))
            throw UsageError("design writes a plan and runs nothing: " + name +
                             " is for groupsim-cli sweep --plan (see groupsim-cli design --help)");
    }
    const SweepOptions options = ParseSweepOptions(args);
    OutputSet outputs;
    if (options.Help) {
        outputs.Add("the help", "-").Stream() << DesignUsageText();
        outputs.FinishAndCommit();
        return 0;
    }
    // Tested after Help, so that "design --help" needs no design.
    if (!options.Experiment)
        throw UsageError(
            "design needs --design and a continuous range LOW..HIGH (see groupsim-cli design --help)");
    OutputFile& out =
        options.OutFile.empty() ? outputs.Add("the plan", "-") : outputs.Add("--out", options.OutFile);
    const bool drawn =
        options.Experiment->Method == DesignMethod::Lhs || options.Experiment->Method == DesignMethod::Morris;
    // Stays 0 when --seed is absent and the clock is not asked; a --design-seed still reaches the
    // plan inside options.
    uint32_t seed = options.Seed.value_or(0);
    // Only lhs and morris draw at random, so the clock is needed just for them, and only when
    // neither seed was given. The seed is printed so that the plan can be made again, and on
    // standard error so that it does not mix with a plan on standard output.
    if (drawn && !options.Seed && !options.DesignSeed) {
        seed = ClockSeed();
        std::cerr << "seed: " << seed << '\n';
    }
    WriteDesignPlan(out.Stream(), options, seed);
    outputs.FinishAndCommit();
    return 0;
}

std::string DesignUsageText() {
    return "Usage: groupsim-cli design --design METHOD [model options] [--design-seed S]\n"
           "                           [--seed S] [--out FILE]\n"
           "Writes the settings of the runs of a design sweep as a plan and runs nothing:\n"
           "the header point, then a column for each listed option and each continuous\n"
           "range, and a row for each design point of each combination of the lists, in\n"
           "the order of the sweep's runs. groupsim-cli sweep --plan FILE, with the other\n"
           "options of the design sweep (--seed, --replications, --seeds, single values),\n"
           "runs exactly the runs of groupsim-cli sweep --design with those options, row\n"
           "for row.\n"
           "\n"
           "The options are those of groupsim-cli sweep that choose the settings (see\n"
           "groupsim-cli sweep --help for the methods and the ranges):\n"
           "  --design METHOD   lhs:N, sobol:N, saltelli:N, morris:R or morris:R:L\n"
           "  --design-seed S   the seed of the draws of lhs and morris (0..4294967295)\n"
           "  --seed S          the sweep's seed, which draws the design without\n"
           "                    --design-seed; without either, the clock gives it, printed\n"
           "                    on standard error\n"
           "  --out FILE        the plan (default: standard output)\n"
           "  --help            show this text\n" +
           std::string(OutputFilesHelp) +
           "\nExit status: 0 on success, 2 on a bad command line or a plan that cannot be\n"
           "written.\n";
}

}  // namespace groupsim::cli
