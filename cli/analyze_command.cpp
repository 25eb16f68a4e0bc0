/*
 * Carries out the analyze command: it turns a sweep's runs file into a table of how strongly each
 * input bears on the outputs. The arguments become an AnalyzeOptions, whose Request goes on to
 * AnalyzeTable once the bootstrap seed is settled. The runs file is read twice, first as a
 * SweepFile for its kind and design, then whole as text for the numeric columns that design calls
 * for. The result goes to one output of an OutputSet, while the seed, notes and missing runs go to
 * standard error. Failures leave as exceptions, so a returned value is 0.
 */
#include "cli/analyze_command.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <optional>
#include <stdexcept>

#include "cli/sweep_file.h"
#include "model/random_generator.h"
#include "runs/analysis/sweep_analysis.h"
#include "runs/files/input_file.h"
#include "runs/files/output_set.h"
#include "runs/options/argument_scanner.h"
#include "runs/options/quoted.h"

namespace groupsim::cli {
using namespace runs;
namespace {

struct AnalyzeOptions {
    std::string RunsFile;
    AnalysisRequest Request;
    // Empty when --seed was not given, which differs from --seed 0: only the empty case draws a
    // seed from the clock.
    std::optional<uint32_t> Seed;
    std::string OutFile;  // empty: standard output
    bool Help = false;
};

// Walks the words once, and every option that takes a value asks the scanner for it within its own
// branch. A repeated option overwrites the earlier value, but a second file name is refused.
AnalyzeOptions ParseAnalyzeOptions(const std::vector<std::string>& args) {
    AnalyzeOptions options;
    ArgumentScanner scanner(args);
    while (scanner.Next()) {
        const std::string& name = scanner.Name();
        // Only a leading "--" marks an option, so a word such as -x is taken as the file name.
        if (!name.starts_with("--")) {
            if (!options.RunsFile.empty())
                throw UsageError("analyze takes one runs file, not " + Quoted(options.RunsFile) + " and " +
                                 Quoted(name));
            options.RunsFile = name;
        } else if (name == "--help") {
            scanner.ExpectNoValue();
            options.Help = true;
        } else if (name == "--allow-missing") {
            scanner.ExpectNoValue();
            options.Request.AllowMissing = true;
        } else if (name == "--output") {
            std::vector<std::string> outputs = SplitList(scanner.Value());
            // Each name is searched for among the k names before it; finding it there means a
            // repeat. With a,b,a the third name, k = 2, is found at index 0 and the list is
            // refused.
            for (size_t k = 0; k < outputs.size(); ++k)
                if (outputs[k].empty() || std::find(outputs.begin(), outputs.begin() + long(k), outputs[k]) !=
                                              outputs.begin() + long(k))
                    throw UsageError("--output takes column names separated by commas, each once");
            options.Request.Outputs = std::move(outputs);
        } else if (name == "--bootstrap") {
            options.Request.Bootstrap.Resamples = int(ParseCount(name, scanner.Value(), 0, MaxResamples));
        } else if (name == "--seed") {
            options.Seed =
                uint32_t(ParseCount(name, scanner.Value(), 0, std::numeric_limits<uint32_t>::max()));
        } else if (name == "--out") {
            options.OutFile = scanner.Value();
            if (options.OutFile.empty()) throw UsageError("--out needs a file name");
        } else {
            scanner.RejectUnknown();
        }
    }
    // Checked after the loop because --help may come anywhere among the words and needs no file.
    if (options.RunsFile.empty() && !options.Help)
        throw UsageError("analyze needs the --out file of a sweep (see groupsim-cli analyze --help)");
    return options;
}

// Reads to the end without asking for the size first. The text grows by 1 MiB, takes what Read
// delivers and is cut back to that, so a short read leaves no padding in the middle. Only a read
// of 0 bytes ends the loop. An InputFileError is rethrown with the path in its message.
std::string ReadWhole(const std::string& path) {
    try {
        RegularFile file(path);
        std::string text;
        for (;;) {
            const size_t size = text.size();
            text.resize(size + (size_t(1) << 20));
            const size_t got = file.Read(text.data() + size, text.size() - size);
            text.resize(size + got);
            if (got == 0) return text;
        }
    } catch (const InputFileError& error) {
        throw std::runtime_error("cannot read " + Quoted(path) + ": " + error.what());
    }
}

}  // namespace

int AnalyzeCommand(const std::vector<std::string>& args) {
    AnalyzeOptions options = ParseAnalyzeOptions(args);
    // Help is answered before the runs file is named to an OutputSet or opened, so it works
    // whatever file was given.
    if (options.Help) {
        OutputSet help;
        help.Add("the help", "-").Stream() << AnalyzeUsageText();
        help.FinishAndCommit();
        return 0;
    }
    OutputSet outputs;
    outputs.AddInput("the runs file", options.RunsFile);
    OutputFile& out = outputs.Add("--out", options.OutFile.empty() ? "-" : options.OutFile);

    // The comment line gives the sweep and its design; the rows are read as
    // numbers, unchecked, so that any table of the sweep's columns can be analysed.
    AnalysisDesign design;
    {
        // The SweepFile lives only within this block and is gone before ReadWhole opens the same
        // path; just the design outlives it.
        const SweepFile file(options.RunsFile);
        if (file.Kind() != SweepFileKind::Runs)
            throw UsageError(Quoted(options.RunsFile) +
                             " is not the --out file of a sweep, which analyze takes");
        design = DesignOfSweep(file.Options());
    }
    // The names the table must supply: three fixed ones, then the design's inputs, then the
    // requested outputs. Two inputs and two outputs make seven columns.
    std::vector<std::string> columns = {"run", "replication", "point"};
    columns.insert(columns.end(), design.Inputs.begin(), design.Inputs.end());
    columns.insert(columns.end(), options.Request.Outputs.begin(), options.Request.Outputs.end());
    const AnalysisTable table =
        ReadAnalysisTable(ReadWhole(options.RunsFile), Quoted(options.RunsFile), columns);

    // The seed must be in the request before AnalyzeTable runs. A clock seed is printed so that
    // the same intervals can be had again with --seed, and on standard error so that it stays out
    // of the CSV.
    options.Request.Bootstrap.Seed = options.Seed ? *options.Seed : ClockSeed();
    if (!options.Seed) std::cerr << "seed: " << options.Request.Bootstrap.Seed << '\n';
    const AnalysisResult result = AnalyzeTable(design, table, options.Request);
    for (const std::string& note : result.Notes) std::cerr << "groupsim-cli analyze: " << note << '\n';
    // The runs are given in the form --runs takes, while the count is in the design's own units,
    // named by UnitName.
    if (!result.MissingRuns.empty())
        std::cerr << "groupsim-cli analyze: left out " << result.LeftOutUnits << ' ' << result.UnitName
                  << " of missing runs (--runs " << MissingRunsText(result.MissingRuns) << ")\n";
    // The aligned table needs both standard output as the target and a terminal behind it. A pipe
    // or an --out file gets CSV, even when the command is typed at a terminal.
    if (out.IsStandardOutput() && isatty(STDOUT_FILENO))
        WriteAnalysisText(out.Stream(), result.Rows);
    else
        WriteAnalysisCsv(out.Stream(), result.Rows);
    // Comes last, so an exception from the reading, the analysis or the writing skips the commit.
    outputs.FinishAndCommit();
    return 0;
}

// The limit of --bootstrap is put in from MaxResamples, which the parser enforces too. The
// defaults and the seed's range are typed out, so a change to them in the code has to be repeated
// here.
std::string AnalyzeUsageText() {
    return "Usage: groupsim-cli analyze FILE [--output COLUMNS] [--bootstrap B] [--seed S]\n"
           "                            [--allow-missing] [--out FILE]\n"
           "Tells which of a sweep's inputs matter to its outputs. FILE is the --out file\n"
           "of a sweep (whole, merged or resumed); its comment line gives the inputs and\n"
           "the method:\n"
           "  --design saltelli:N  first-order and total Sobol' indices, S1 and ST\n"
           "                       (Saltelli 2010, Jansen 1999), over the base points\n"
           "  --design morris:R    mu, mu_star and sigma of the elementary effects, per unit\n"
           "                       of each input's range, over the trajectories\n"
           "  lhs, sobol, --plan and lists\n"
           "                       Spearman's rho and the partial rank correlation (PRCC)\n"
           "                       of each input that is a number, over the points\n"
           "Each point's outputs are averaged over its replications; with two or more,\n"
           "within_point_share is the share of the output's variance that lies between\n"
           "replications of one point. Intervals are 95 % percentile bootstraps.\n"
           "\n"
           "The result is CSV, output,input,method,index,value,low,high, or an aligned\n"
           "table when standard output is a terminal.\n"
           "\n"
           "Options:\n"
           "  --output COLUMNS  the numeric columns to analyse, separated by commas\n"
           "                    (default: like_share,interface)\n"
           "  --bootstrap B     resamples for the intervals (0.." +
           std::to_string(MaxResamples) +
           ", default 1000; 0: none)\n"
           "  --seed S          seed of the resamples (0..4294967295): SplitMix64 from S;\n"
           "                    without --seed the clock gives S, printed on standard error\n"
           "  --allow-missing   leave out the base points, trajectories or points of runs\n"
           "                    the file lacks, and say how many, rather than refuse\n"
           "  --out FILE        write the result to FILE (default: standard output)\n"
           "  --help            show this text\n"
           "\n"
           "Exit status: 0 on success, 2 on a refusal: one line on standard error naming\n"
           "the problem; missing runs are named as a --runs list to run them with.\n";
}

}  // namespace groupsim::cli
