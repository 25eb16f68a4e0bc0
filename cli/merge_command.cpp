/*
 * Joins the files of a sweep's parts into one, or lists the runs that none of them holds.
 * ParseMergeOptions turns the arguments into MergeOptions and refuses combinations that make no
 * sense; MergeCommand then registers the files as inputs and takes one of the two ways, leaving
 * the reading of the files to ListMissingRuns and MergeShards. Each way ends in FinishAndCommit,
 * and an exception on the way there skips it.
 */
#include "cli/merge_command.h"

#include <iostream>
#include <stdexcept>

#include "cli/shard_merge.h"
#include "runs/files/output_set.h"
#include "runs/options/argument_scanner.h"

namespace groupsim::cli {
using namespace runs;
namespace {

// Shards keeps the order of the command line. Missing and a non-empty OutFile never leave the
// parser together.
struct MergeOptions {
    std::vector<std::string> Shards;
    std::string OutFile;  // empty: standard output
    bool Missing = false;
    bool Help = false;
};

MergeOptions ParseMergeOptions(const std::vector<std::string>& args) {
    MergeOptions options;
    ArgumentScanner scanner(args);
    while (scanner.Next()) {
        const std::string& name = scanner.Name();
        // Whatever lacks two leading dashes is a file to merge, even a word with a single dash
        // such as "-x".
        if (!name.starts_with("--")) {
            options.Shards.push_back(name);
        } else if (name == "--help") {
            scanner.ExpectNoValue();
            options.Help = true;
        } else if (name == "--missing") {
            scanner.ExpectNoValue();
            options.Missing = true;
        } else if (name == "--out") {
            options.OutFile = scanner.Value();
            // An empty name has to be refused here, because an empty OutFile later means standard
            // output.
            if (options.OutFile.empty()) throw UsageError("--out needs a file name");
        } else {
            scanner.RejectUnknown();
        }
    }
    // Both checks wait for the end of the loop, so the order of the arguments does not matter.
    if (options.Missing && !options.OutFile.empty())
        throw UsageError("--missing and --out cannot be combined: --missing lists on standard output");
    // Help lifts only the need for files; --missing with --out is refused even beside --help.
    if (options.Shards.empty() && !options.Help)
        throw UsageError("merge needs the files to merge (see groupsim-cli merge --help)");
    return options;
}

}  // namespace

int MergeCommand(const std::vector<std::string>& args) {
    const MergeOptions options = ParseMergeOptions(args);
    if (options.Help) {
        OutputSet help;
        help.Add("the help", "-").Stream() << MergeUsageText();
        help.FinishAndCommit();
        return 0;
    }
    OutputSet outputs;
    // The inputs are registered before an output is added, on both ways, so the set knows them
    // when it is given the output's path.
    for (const std::string& shard : options.Shards) outputs.AddInput("the file to merge", shard);
    // Returns before the merge, so gaps in the runs are listed here instead of being refused, and
    // the status is 0 either way.
    if (options.Missing) {
        ListMissingRuns(options.Shards, outputs.Add("the missing runs", "-").Stream());
        outputs.FinishAndCommit();
        return 0;
    }
    OutputFile& out = outputs.Add("--out", options.OutFile.empty() ? "-" : options.OutFile);
    // What a stream receives cannot be taken back: read the files through
    // once to check them before writing.
    if (out.IsStreamed()) MergeShards(options.Shards, nullptr);
    // The pass that writes. For a file it is also the only pass and checks as it goes: if it
    // throws, the commit below is not reached. For a stream it is the second, so the inputs must
    // be files that can be read twice.
    MergeShards(options.Shards, &out.Stream());
    outputs.FinishAndCommit();
    return 0;
}

// The number of ranges a line is taken from MissingRangesPerLine, so the text follows the constant
// when that changes.
std::string MergeUsageText() {
    return "Usage: groupsim-cli merge [--out FILE] FILE...\n"
           "       groupsim-cli merge --missing FILE...\n"
           "Merges the --out files, the --rounds files or the --round-metrics files of the\n"
           "parts of one sweep (run with --shard K/N or --runs LIST, split in any way) into\n"
           "the file that the whole sweep writes on one machine, byte for byte: its comment\n"
           "line, its header and every run's rows in run order.\n"
           "\n"
           "The files' comment lines tell the sweep and the runs each file holds. Files\n"
           "that are not the whole sweep exactly once are refused: a run missing or present\n"
           "twice, a file of another sweep or of the other kind, a file cut short or with a\n"
           "malformed row. Missing runs can be run alone with groupsim-cli sweep --runs LIST\n"
           "and merged with the rest; when they are too many for one line, the message\n"
           "shows how many and the first, and --missing lists them all.\n"
           "\n"
           "Options:\n"
           "  --out FILE  write the merged file (default: standard output, written only\n"
           "              after every file has been read through and checked)\n"
           "  --missing   list the runs that none of the files holds, as told by their\n"
           "              comment lines alone, on standard output: one --runs LIST a line,\n"
           "              each of at most " +
           std::to_string(MissingRangesPerLine) +
           " ranges in run order (17,40-45,...), nothing\n"
           "              when no run is missing; merges nothing\n"
           "  --help      show this text\n"
           "\n"
           "Exit status: 0 on success, 2 on a refusal (one line on standard error naming\n"
           "the problem and the runs or files concerned; no file is written). With\n"
           "--missing: 0 whether or not runs are missing, 2 on files that cannot be read\n"
           "or are not of one sweep and one kind.\n";
}

}  // namespace groupsim::cli
