/*
 * Turns the words after "sweep" into checked SweepOptions and builds the help text for them.
 * Parsing takes the words in one pass, storing each value as it comes and noting which options say
 * what to sweep and which select runs. Those notes settle the conflicts between options, and the
 * options as a whole are checked once the last word is read. The model's part of the help is
 * generated from the table that ModelOptions() gives, while the rest is fixed text. With a
 * caller's KnownInputs, the contents of scenario and plan files come from the caller instead of
 * the disk.
 */
#include "cli/sweep_arguments.h"

#include <algorithm>

#include "cli/options.h"
#include "runs/files/output_file.h"
#include "runs/options/argument_scanner.h"
#include "runs/options/quoted.h"
#include "runs/options/selection_options.h"
#include "runs/sweeps/sweep_experiment.h"
#include "runs/sweeps/sweep_options.h"

namespace groupsim::cli {
using namespace runs;
namespace {

// "K/N": this machine runs the runs whose number is K modulo N.
RunSelection ParseShard(const std::string& text) {
    // For "2/5" the slash is at 1, so N is 5, K may be 0 to 4, and the shard holds runs 2, 7, 12
    // and so on; "5/5" is refused.
    const size_t slash = text.find('/');
    const std::string complaint = "--shard: " + Quoted(text) + " is not K/N with 0 <= K < N";
    if (slash == std::string::npos) throw UsageError(complaint);
    try {
        // N is parsed before K because it sets K's upper bound. Its own minimum of 1 keeps count -
        // 1 from wrapping round to a huge number when the text is "0/0".
        const uint64_t count = ParseCount("--shard", text.substr(slash + 1), 1, UINT32_MAX);
        return RunSelection::Shard(ParseCount("--shard", text.substr(0, slash), 0, count - 1), count);
    } catch (const UsageError&) {
        // ParseCount's complaint would be about one half of the value; this one quotes the whole
        // K/N and gives the rule for both halves.
        throw UsageError(complaint);
    }
}

// Builds the values of --scenario from what the caller says each path held, in the order of the
// list. ScenarioAt must be set: calling an empty std::function throws std::bad_function_call,
// which is not a UsageError.
std::vector<OptionValue> KnownScenarioValues(const ModelOption& option, const std::string& list,
                                             const KnownInputs& known) {
    ListedValues values(option);
    for (const std::string& path : SplitList(list))
        values.Add(ScenarioValue(path, known.ScenarioAt(path)), path);
    // Take is called on an rvalue, so the list is given up here and must not be used afterwards.
    return std::move(values).Take();
}

// "A, B and C".
std::string Listed(const std::vector<std::string>& items, std::string_view last = " and ") {
    // No items give an empty text, and a single item stands alone without a separator. The help
    // passes ", " as `last` where it wants a plain comma list: "A, B, C".
    std::string text;
    // The first item is tested before the last one, since in a list of one it is both and must not
    // get " and " in front.
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? std::string(last) : std::string(", ")) + items[i];
    return text;
}

// The options another shares a slot with, e.g. " (in place of --condition)".
std::string InPlaceOf(const ModelOption& option, bool byColumn) {
    // The option itself is skipped by its address, so `option` must be an element of
    // ModelOptions() and not a copy, which could be reported as standing in for itself. Only an
    // option with captions is named as the one replaced, so of a captioned and an uncaptioned
    // option in one slot, the uncaptioned one gets the note.
    for (const ModelOption& other : ModelOptions())
        if (&other != &option && other.Slot == option.Slot && !other.Captions.empty())
            return " (in place of " + std::string(byColumn ? other.Column : other.Name) + ")";
    return "";
}

// The model's part of the usage text: what the options take and the order of the runs.
std::string SweptOptionsHelp() {
    // One pass over the model's options sorts their names into the lists that the sentences below
    // are made from. An option can be in several: one with captions and limits is named both as a
    // selection and as taking decimals.
    std::vector<std::string> selections, beyond, decimals, ranges, order, columns;
    for (const ModelOption& option : ModelOptions()) {
        const std::string name(option.Name);
        columns.emplace_back(option.Column);
        if (option.TakesRanges) ranges.push_back(name);
        if (!option.Captions.empty()) {
            selections.push_back(name);
            if (option.Limits) decimals.push_back(name);
        } else {
            // Options without captions are those beyond the panel; one that shares its slot with a
            // captioned option says which it replaces.
            beyond.push_back(name + InPlaceOf(option, false));
        }
        // The order of the runs is told in words, so a column such as like_share would read "like
        // share".
        std::string words(option.Column);
        std::replace(words.begin(), words.end(), '_', ' ');
        // Options in one slot vary at the same place in the run order, so the second joins the
        // entry before it, as in "condition (or other)". This relies on ModelOptions() listing it
        // right after the option it replaces, and on the first option of all not being such a one,
        // since back() needs an entry to exist.
        if (InPlaceOf(option, true).empty())
            order.push_back(words);
        else
            order.back() += " (or " + words + ")";
    }
    std::string text = "Selections take a comma-separated list of the panel's captions, or all:\n  " +
                       Listed(selections, ", ") + "\n";
    std::string taking =
        "(e.g. --condition all --threshold 0.1,0.5,2.0 --impact \"d,R U\"); an option left out keeps the "
        "panel's default. So do the options beyond the panel, each with a comma-separated list (see "
        "groupsim-cli --help): " +
        Listed(beyond, ", ") + ";";
    // Adds one sentence for each captioned option with limits, with the option's own name in the
    // example.
    for (const std::string& name : decimals)
        taking.append(" ")
            .append(name)
            .append(" also takes decimals (e.g. ")
            .append(name)
            .append(" 0.1,0.25).");
    taking +=
        " " + Listed(ranges) +
        " also take ranges START:STOP:STEP among their values, counted in decimal: STOP is included when "
        "the steps reach it (0.1:0.3:0.1 is 0.1,0.2,0.3). Given as LOW..HIGH alone, they are continuous "
        "ranges, whose values --design chooses.";
    text += Wrapped("  ", taking, 2) + "  Runs are numbered from 0 in this order:\n";
    // Copied before the erase, which would otherwise leave nothing to name as the slowest. What
    // remains in `order` is the list that follows "then".
    const std::string slowest = order.front();
    order.erase(order.begin());
    text += Wrapped("  ",
                    slowest + " varies slowest, then " + Listed(order, ", ") +
                        ", then a design's point, and the replication fastest.",
                    2);
    return text;
}

// The plan's header: the columns of the model's options.
std::string PlanColumnsHelp() {
    // Taken from the same table as the options, so a column added to the model shows up here
    // without an edit.
    std::vector<std::string> columns;
    for (const ModelOption& option : ModelOptions()) columns.emplace_back(option.Column);
    return Wrapped("", "options (" + Listed(columns, ", ") + "; any subset, - or _ between words)", 0, 80);
}

}  // namespace

// Reads the words left to right into the defaults; an option's fields change only when it is
// given. Throws UsageError at the first word that does not fit. Options that define the sweep
// record their name in sweepOption, and those that a resume may also take (--jobs, --quiet and the
// output files) do not. ResumeSweep calls this a second time, with the words from the file's
// comment line, to get back the sweep itself.
SweepOptions ParseSweepOptions(const std::vector<std::string>& args, const KnownInputs* known) {
    SweepOptions options = DefaultSweepOptions();
    std::string sweepOption;  // one that says what to sweep, which --resume takes from its file

    std::string selectingOption;  // --shard or --runs, which exclude each other
    ArgumentScanner scanner(args);
    while (scanner.Next()) {
        const std::string& name = scanner.Name();
        if (name == "--help" || name == "--quiet") {
            // The help flag is only recorded: parsing goes on, so a bad option beside --help still
            // ends in a UsageError instead of the help.
            scanner.ExpectNoValue();
            (name == "--help" ? options.Help : options.Quiet) = true;
        } else if (const ModelOption* option = FindModelOption(name)) {
            // Each later option overwrites the name, so the complaint about --resume names the
            // last one given.
            sweepOption = name;
            const std::string list = scanner.Value();
            // Only --scenario names files among the model's options handled here, so with `known`
            // it alone needs its values built by the caller's lookup; other options go by their
            // text either way.
            if (option->Name == "--scenario" && known)
                GiveSweptValues(options, *option, KnownScenarioValues(*option, list, *known));
            else
                GiveSweptText(options, *option, list);
        } else if (name == "--design") {
            sweepOption = name;
            options.Experiment = ParseDesignSettings(scanner.Value());
        } else if (name == "--design-seed") {
            sweepOption = name;
            options.DesignSeed = ParseSeed(scanner.Value());
        } else if (name == "--replications") {
            sweepOption = name;
            options.Replications = int(ParseCount(name, scanner.Value(), 1, MaxReplications));
            // Tells a given "--replications 1" from the default of 1, which the number alone
            // cannot. The difference matters for a plan with a seed column, which goes without
            // --replications.
            options.ReplicationsGiven = true;
        } else if (name == "--seeds") {
            sweepOption = name;
            options.CommonSeeds = ParseCommonSeeds(scanner.Value());
        } else if (name == "--seed") {
            sweepOption = name;
            // Without this option Seed stays empty, and SweepCommand then takes the base seed from
            // the clock.
            options.Seed = ParseSeed(scanner.Value());
        } else if (name == "--jobs") {
            // Does not count as a sweep option because the output does not depend on it; a resume
            // uses the number given on its own command line.
            options.Jobs = unsigned(ParseCount(name, scanner.Value(), 1, MaxJobs));
        } else if (name == "--shard" || name == "--runs") {
            sweepOption = name;
            // Only the other selecting option is refused. The same one may come again, and the
            // last value holds: "--shard 0/4 --shard 1/4" runs shard 1/4.
            if (!selectingOption.empty() && selectingOption != name)
                throw UsageError(name == "--runs" ? "--shard and --runs cannot be combined"
                                                  : "--runs and --shard cannot be combined");
            selectingOption = name;
            const std::string value = scanner.Value();
            options.Runs = name == "--shard" ? ParseShard(value) : RunSelection::Listed(value);
        } else if (name == "--plan") {
            sweepOption = name;
            const std::string path = scanner.Value();
            if (path.empty()) throw UsageError("--plan needs a file name");
            // The path goes along with the known text, so ParseDesign has the plan's name although
            // the file is not opened.
            options.Design = known ? ParseDesign(path, known->PlanTextAt(path)) : ReadDesignFile(path);
        } else if (name == "--resume") {
            options.ResumeFile = scanner.Value();
            // An empty ResumeFile means that no resume was asked for, so an empty value would
            // otherwise start a new sweep without a word.
            if (options.ResumeFile.empty()) throw UsageError("--resume needs a file name");
        } else if (name == "--out" || name == "--rounds" || name == "--round-metrics") {
            // Binds to the one field that the option fills, so that reading and checking the name
            // are written once for all three.
            std::string& file = name == "--out"      ? options.OutFile
                                : name == "--rounds" ? options.RoundsFile
                                                     : options.RoundMetricsFile;
            file = scanner.Value();
            // An empty name stands for an option not given: for --out it would send the rows to
            // standard output, and for the other two it would drop the file.
            if (file.empty()) throw UsageError(name + " needs a file name");
        } else {
            scanner.RejectUnknown();
        }
    }
    // Tested after the loop, so it holds whichever of the two comes first on the command line.
    if (!options.ResumeFile.empty() && !sweepOption.empty())
        throw UsageError("--resume takes the sweep from its file; give no " + sweepOption + " with it");
    // These checks wait for the last word because they take the options as a whole, which may come
    // in any order. On a resume they see the defaults for everything that defines the sweep; the
    // options read from the file's comment line get their own checks in the second call.
    CheckExperiment(options);
    CheckDesign(options);
    CheckPopulations(options);
    return options;
}

// Joins the generated parts with text written by hand. An option added to ParseSweepOptions, or a
// changed default, has to be written in here too, and the limit of 1000000000 runs repeats
// MaxSweepRuns of the sweep command in digits.
std::string SweepUsageText() {
    return "Usage: groupsim-cli sweep [options]\n"
           "Runs every combination of the listed selections, each --replications times,\n"
           "and writes one CSV row per run.\n"
           "\n" +
           SweptOptionsHelp() +
           "\n"
           "Each row gives the run's selections, replication and seed, how each phase\n"
           "ended, the final group counts, then the world, vacancy, round limit and\n"
           "scenario name, and the final like_share, interface, and clusters_g and\n"
           "largest_g of every group (see groupsim-cli --help, --metrics).\n"
           "\n"
           "Options:\n"
           "  --plan FILE       a design of runs as CSV, in place of the lists (see below)\n"
           "  --design METHOD   points in the continuous ranges: lhs:N, sobol:N, saltelli:N,\n"
           "                    morris:R or morris:R:L (see below)\n"
           "  --design-seed S   the seed of lhs's and morris's draws (default: the base seed)\n"
           "  --replications N  runs per combination, or per row of a plan (default 1)\n"
           "  --seed S          base seed (0..4294967295); run k is seeded with the low 32 bits\n"
           "                    of the first output of SplitMix64 started from S * 2^32 + k;\n"
           "                    without --seed the clock gives S, printed on standard error\n"
           "  --seeds RULE      per-run (the default) or common: replication r of every\n"
           "                    combination, or of every row of a plan, is seeded as run r\n"
           "                    is, so that they are compared on the same random numbers\n"
           "  --jobs N          runs at once (default: the number of cores); the output does\n"
           "                    not depend on it\n"
           "  --out FILE        one row per run (default: standard output)\n"
           "  --rounds FILE     one row per round of every run\n"
           "  --round-metrics FILE\n"
           "                    the spatial measures of every round of every run: run, then\n"
           "                    the columns of groupsim-cli --metrics\n"
           "  --resume FILE     finish an interrupted sweep (see below)\n"
           "  --quiet           no progress meter\n"
           "  --shard K/N       only the runs whose number is K modulo N\n"
           "  --runs LIST       only these runs, with their usual seeds (e.g. 17,40-45);\n"
           "                    not with --shard\n"
           "  --help            show this text\n"
           "\n"
           "A plan runs the run settings of a design made elsewhere (a Latin hypercube, a\n"
           "calibration's points, a spreadsheet): a CSV file whose header names model\n" +
           PlanColumnsHelp() +
           "and whose rows give one value of each, as the option takes it. Every row runs\n"
           "--replications times, numbered in the plan's order; the other options take one\n"
           "value each. A seed column gives each row its seed: the row then runs once, with\n"
           "it, and --replications and --seeds are not given. The files' comment line\n"
           "holds the plan whole.\n"
           "\n"
           "A design chooses the values of the continuous ranges: lhs:N, a Latin hypercube\n"
           "of N points; sobol:N, points 1..N of the unscrambled Sobol' sequence;\n"
           "saltelli:N, the N (d + 2) points of Saltelli's scheme for Sobol' indices over d\n"
           "ranges; morris:R[:L], R trajectories of Morris of d + 1 points on L levels\n"
           "(even, default 4). A point's coordinate u in [0,1] gives LOW + u (HIGH - LOW),\n"
           "and the round limit min(HIGH, LOW + floor(u (HIGH - LOW + 1))), written as the\n"
           "shortest decimal that reads back the same. The lists are crossed with the\n"
           "design. Rows of a design, and of a plan, have a point column after the\n"
           "replication: the design's point, or the plan's row (its point column where it\n"
           "has one). groupsim-cli design writes a design's settings as a plan (see\n"
           "groupsim-cli design --help).\n"
           "\n"
           "Nothing finished is lost. The rows reach the disk as each run ends. A sweep\n"
           "stopped by a signal, or failing part-way (a full disk), keeps them as\n"
           "FILE.partial (and ROUNDS.partial) and says how to finish it: --resume\n"
           "FILE.partial (or the FILE.tmp-XXXXXX left by a kill or a power loss) reads the\n"
           "sweep from the file's comment line, runs only what is missing and writes FILE\n"
           "(and ROUNDS, found beside FILE.partial or named by --rounds) as the sweep run\n"
           "whole would have, byte for byte; --out, --rounds, --round-metrics (likewise),\n"
           "--jobs and --quiet may be given with it. A file that was edited, or whose\n"
           "scenario files have changed, is refused.\n"
           "\n"
           "groupsim-cli merge puts the files of the parts of a sweep (--shard, --runs) back\n"
           "together into those of the whole sweep; see groupsim-cli merge --help.\n"
           "\n"
           "A sweep may plan at most 1000000000 runs (those selected by --shard or --runs),\n"
           "and 1000000000000 before they select; a list holds at most 1000000 values.\n"
           "When standard error is a terminal it shows the progress (runs done, rate, time\n"
           "left), unless the rows go to standard output and that is the same terminal.\n" +
           std::string(OutputFilesHelp) +
           "\nExit status: 0 on success, 2 on a bad command line or an output that cannot be\n"
           "written; a sweep ended by a signal dies of that signal.\n";
}

}  // namespace groupsim::cli
