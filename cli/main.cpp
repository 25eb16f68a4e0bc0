// groupsim-cli: one run of the model headless, its log on standard output.

#include <clocale>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include "chart_recorder.h"
#include "counts_table.h"
#include "merge_command.h"
#include "options.h"
#include "output_file.h"
#include "picture_output.h"
#include "random_generator.h"
#include "run_driver.h"
#include "sweep_command.h"
#include "world.h"

namespace groupsim::cli {
namespace {

constexpr int UsageExitStatus = 2;

// Shows the run as the memo would: every appended line on standard output.
class LogDisplay : public NullDisplay {
public:
    // The text need not end in a null character, so it is written by length. Write errors are not
    // looked at here; the stream remembers them, and Main asks ferror at the end.
    void AppendLog(std::string_view text) override {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
};

int Fail(const std::string& message) {
    std::cerr << "groupsim-cli: " << message << '\n';
    return UsageExitStatus;
}

int Main(const std::vector<std::string>& args) {
    const Options options = ParseOptions(args);
    if (options.Help) {
        std::cout << UsageText();
        return 0;
    }
    if (options.Version) {
        std::cout << "groupsim-cli " << GROUPSIM_VERSION << '\n';
        return 0;
    }
    // Open every output before the run, so that a bad path fails at once.
    std::optional<OutputFile> countsFile;
    // The optional stays empty without --counts, and is tested again after the run.
    if (!options.CountsFile.empty()) countsFile.emplace(options.CountsFile);
    std::optional<PictureOutput> pictures;
    if (!options.MapPngFile.empty() || !options.ChartPngFile.empty()) pictures.emplace(options);

    const uint32_t seed = options.Seed ? *options.Seed : ClockSeed();
    if (!options.Seed) std::cerr << "seed: " << seed << '\n';

    auto world = std::make_unique<World>();
    RandomGenerator random(seed);
    LogDisplay log;
    ChartRecorder recorder(*world, log);
    // The recorder is put in front of the log only when pictures need its columns. The cast lets
    // both branches meet in Display, as neither class converts to the other.
    Display& display = pictures ? static_cast<Display&>(recorder) : log;
    CountsTable counts;
    // The driver is a temporary that lasts for this statement; the results are read afterwards
    // from world, counts and recorder, which it worked on.
    RunDriver(*world, options.Params, random, display, &counts).Run();

    if (countsFile) {
        counts.WriteCsv(countsFile->Stream(), "groupsim-cli " + ReproducingArguments(options.Params, seed));
        countsFile->Commit();
    }
    if (pictures) pictures->Write(*world, recorder.Columns());
    // Output to stdout is buffered, so a full disk may show only at the flush, while ferror also
    // tells of an earlier failed write. Throwing turns either into exit status 2.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw std::runtime_error("cannot write standard output");
    return 0;
}

}  // namespace
}  // namespace groupsim::cli

int main(int argc, char** argv) {
    // The report's decimal separator follows the user's numeric locale.
    std::setlocale(LC_NUMERIC, "");
    try {
        if (argc > 1 && std::string_view(argv[1]) == "sweep")
            return groupsim::cli::SweepCommand({argv + 2, argv + argc});
        if (argc > 1 && std::string_view(argv[1]) == "merge")
            return groupsim::cli::MergeCommand({argv + 2, argv + argc});
        return groupsim::cli::Main({argv + 1, argv + argc});
    } catch (const std::exception& error) {
        return groupsim::cli::Fail(error.what());
    }
}
