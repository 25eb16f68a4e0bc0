// groupsim-cli: one run of the model headless, its log on standard output.

#include <array>
#include <clocale>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/analyze_command.h"
#include "cli/design_command.h"
#include "cli/merge_command.h"
#include "cli/options.h"
#include "cli/sweep_command.h"
#include "model/kernel_set.h"
#include "model/random_generator.h"
#include "runs/files/output_set.h"
#include "runs/files/provenance.h"
#include "runs/options/quoted.h"
#include "runs/records/agent_events.h"
#include "runs/records/animation_output.h"
#include "runs/records/picture_output.h"
#include "runs/records/run_outputs.h"
#include "runs/records/world_netcdf.h"
#include "runs/records/world_snapshots.h"
#include "runs/request/run_request.h"
#include "runs/request/single_run.h"

namespace groupsim::cli {
using namespace runs;
namespace {

// Also the status of failures that are not usage errors: main sends whatever it catches through
// Fail.
constexpr int UsageExitStatus = 2;

// Returns the status rather than exiting, so that main can return the call itself.
int Fail(const std::string& message) {
    std::cerr << "groupsim-cli: " << message << '\n';
    return UsageExitStatus;
}

// The version, and the vector kernels this processor runs the model with.
std::string VersionText() {
    // Names joined by ", "; the separator goes before a name, and only once the list has one.
    std::string runnable;
    for (KernelSet set : KernelSetsOfThisProcessor())
        runnable += (runnable.empty() ? "" : ", ") + std::string(KernelSetName(set));
    return "groupsim-cli " GROUPSIM_VERSION "\nvector kernels: " +
           std::string(KernelSetName(ChosenKernels().Active)) + " (this processor runs " + runnable + ")\n";
}

// Does one run, in an order that matters: parse, open the outputs, settle the seed, attach the
// watchers, run, write what needs the finished run, commit. It reports failure by throwing, which
// skips the commit at the end.
int Main(const std::vector<std::string>& args) {
    const Options options = ParseOptions(args);
    OutputSet outputs;
    if (options.Help || options.Version) {
        outputs.Add("the help", "-").Stream() << (options.Help ? UsageText() : VersionText());
        outputs.FinishAndCommit();
        return 0;
    }
    RunRequest request = MakeRunRequest(options);
    if (const Scenario* scenario = request.Params.OwnScenario) outputs.AddInput("--scenario", scenario->Path);
    // Open every output before the run, so that a bad path fails at once.
    std::array<OutputFile*, RunOutputCount> files{};
    // Indexed by output kind; an entry stays null when its option was not given, and the code
    // below takes null to mean "not wanted". The pointers are used until the end of the run,
    // across later calls of Add, so OutputSet must keep its files in place.
    for (const RunOutput& output : RunOutputs())
        if (options.Writes(output.Kind))
            files[size_t(output.Kind)] =
                &outputs.Add(std::string(output.Option), options.OutputPath(output.Kind));
    const auto file = [&files](RunOutputKind kind) { return files[size_t(kind)]; };
    // True when at least one requested output has the given bit in its Needs. The run is told
    // through this whether metrics and chart data are wanted.
    const auto needs = [&file](unsigned need) {
        for (const RunOutput& output : RunOutputs())
            if (file(output.Kind) && (output.Needs & need)) return true;
        return false;
    };
    OutputFile* const animationFile = file(RunOutputKind::Animation);
    OutputFile* const eventsFile = file(RunOutputKind::Events);
    OutputFile* const worldsFile = file(RunOutputKind::Worlds);
    // The log stays off standard output when an output has taken it.
    OutputFile* logFile = outputs.UseStandardOutput() ? nullptr : &outputs.Add("the log", "-");
    // One object serves both pictures, so either pointer may be null here, but not both.
    std::optional<PictureOutput> pictures;
    if (file(RunOutputKind::MapPng) || file(RunOutputKind::ChartPng))
        pictures.emplace(file(RunOutputKind::MapPng), file(RunOutputKind::ChartPng), options.CellPixels,
                         options.Palette);
    std::optional<AnimationOutput> animation;
    if (animationFile)
        animation.emplace(*animationFile, options.FrameDelayMs, options.CellPixels, options.Palette);

    // Settled after the outputs are opened, so a path that fails there prints no seed, and before
    // the comment and the NetCDF writer, which both take its value.
    if (!request.Seed) {
        request.Seed = ClockSeed();
        std::cerr << "seed: " << *request.Seed << '\n';
    }
    const std::string comment = RunComment(request.Params, *request.Seed);

    // What watches the run as it goes, writing as it goes.
    RunEventFanOut watchers;
    // The watchers live in optionals of this function, not in inner blocks, because the run calls
    // them through the fan-out until it ends.
    if (animation) watchers.Add(*animation);
    std::optional<AgentEvents> events;
    if (eventsFile) watchers.Add(events.emplace(eventsFile->Stream(), comment));
    std::optional<WorldSnapshots> worlds;
    std::optional<WorldNetcdf> worldsNetcdf;
    // The path alone picks the format. The NetCDF writer takes the file itself and needs Finish
    // after the run; the CSV writer takes only the stream and the shared comment line.
    if (worldsFile && IsNetcdfPath(worldsFile->Path()))
        watchers.Add(worldsNetcdf.emplace(*worldsFile, request.Params, *request.Seed, options.WorldEvery));
    else if (worldsFile)
        watchers.Add(worlds.emplace(worldsFile->Stream(), comment, request.Params.Width, options.WorldEvery));

    // The log is shown as the memo would show it: every line as it is appended.
    SingleRun run(request, {.Metrics = needs(NeedsMetrics),
                            .Chart = needs(NeedsChart),
                            .Log =
                                [logFile](std::string_view line) {
                                    // logFile is null when another output has taken standard
                                    // output; the lines are then dropped.
                                    if (logFile) logFile->Stream() << line << '\n';
                                },
                            // Without watchers the run's events need not pass through them.
                            .Watcher = watchers.Empty() ? nullptr : &watchers});
    run.Run();

    // Tables and the last world can only be written from the finished run. Outputs with another
    // kind of Writing are passed over here, since the watchers or the picture code deal with them.
    for (const RunOutput& output : RunOutputs())
        if (file(output.Kind) &&
            (output.Writing == RunOutputWriting::Table || output.Writing == RunOutputWriting::LastWorld))
            WriteRunText(output, run, file(output.Kind)->Stream(), comment);
    if (pictures) pictures->Write(run.CurrentWorld(), run.ChartColumns());
    if (animation) animation->Finish();
    if (worldsNetcdf) worldsNetcdf->Finish();
    // Must stay last: an exception before this point leaves the outputs uncommitted.
    outputs.FinishAndCommit();
    return 0;
}

}  // namespace
}  // namespace groupsim::cli

// Picks the command by the first argument alone, so "sweep" counts only in first place; anything
// else there, or nothing, goes to Main as the options of a single run.
int main(int argc, char** argv) {
    // The report's decimal separator follows the user's numeric locale.
    std::setlocale(LC_NUMERIC, "");
    // Comes before any output is opened: POSIX gives a new file the lowest free descriptor, so in
    // a process started with standard output closed a file could become descriptor 1.
    groupsim::runs::ReserveStandardDescriptors();
    // A refused kernel choice is only a warning; the program goes on with the active kernels.
    if (const groupsim::KernelChoice& kernels = groupsim::ChosenKernels(); !kernels.Refused.empty())
        std::cerr << "groupsim-cli: GROUPSIM_KERNELS: " << groupsim::runs::Quoted(kernels.Requested) << ' '
                  << kernels.Refused << '\n';
    try {
        // The command's name is left out of what it receives: "sweep --help" has argc 3 and passes
        // one argument, a bare "sweep" an empty list.
        if (argc > 1 && std::string_view(argv[1]) == "sweep")
            return groupsim::cli::SweepCommand({argv + 2, argv + argc});
        if (argc > 1 && std::string_view(argv[1]) == "merge")
            return groupsim::cli::MergeCommand({argv + 2, argv + argc});
        if (argc > 1 && std::string_view(argv[1]) == "design")
            return groupsim::cli::DesignCommand({argv + 2, argv + argc});
        if (argc > 1 && std::string_view(argv[1]) == "analyze")
            return groupsim::cli::AnalyzeCommand({argv + 2, argv + argc});
        return groupsim::cli::Main({argv + 1, argv + argc});
    } catch (const std::exception& error) {
        return groupsim::cli::Fail(error.what());
    } catch (...) {
        // Reached by a thrown value that does not derive from std::exception and so has no message
        // to show.
        return groupsim::cli::Fail("failed for a reason it cannot tell");
    }
}
