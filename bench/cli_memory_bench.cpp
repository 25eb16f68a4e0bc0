// What whole groupsim-cli runs of a large world hold in memory: each run is a
// child process of its own, and its peak resident set is the kernel's account
// of that child alone (wait4). Rows of --events and frames of --animation are
// written as they come, so the peak should not grow with the rounds run nor
// with the rows written.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace groupsim {
namespace {

namespace fs = std::filesystem;

// What a run writes beside its log; the file's name comes after the options.
struct OutputKind {
    const char* Label;
    std::vector<std::string> Options;
};

const OutputKind Outputs[] = {
    {"log only", {}},
    {"--events", {"--events"}},
    {"--animation", {"--animation"}},
    {"--animation --cell-pixels 1", {"--cell-pixels", "1", "--animation"}},
    {"--map-png --cell-pixels 1", {"--cell-pixels", "1", "--map-png"}},
    {"--worlds FILE.csv", {"--worlds"}},
    {"--worlds FILE.nc", {"--worlds"}},
};
enum Output { LogOnly, Events, Animation, ScaledAnimation, ScaledMap, WorldsCsv, WorldsNetcdf };

// The file an output writes: the extension of --worlds chooses its format.
const char* FileName(int output) {
    switch (output) {
        case Events:
            return "events.csv";
        case WorldsCsv:
            return "worlds.csv";
        case WorldsNetcdf:
            return "worlds.nc";
        default:
            return "picture";
    }
}

struct ChildRun {
    int Status = -1;
    long PeakKiB = 0;
};

// Runs the command with its standard output thrown away; the log is not what is measured.
ChildRun RunChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::system_error(error, std::generic_category(), "cannot start groupsim-cli");
    ChildRun run;
    rusage usage{};
    while (wait4(pid, &run.Status, 0, &usage) < 0)
        if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "wait4");
    run.PeakKiB = usage.ru_maxrss;
    return run;
}

// The rows of a CSV file after its comment line and header.
int64_t DataRows(const fs::path& csv) {
    std::ifstream in(csv, std::ios::binary);
    const auto lines = std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
    return int64_t(lines) - 2;
}

// Arguments: the world's side, the round limit, the Output.
void CliPeakMemoryBench(benchmark::State& state) {
    const std::string side = std::to_string(state.range(0));
    const std::string rounds = std::to_string(state.range(1));
    const OutputKind& output = Outputs[state.range(2)];
    std::string pattern = (fs::temp_directory_path() / "groupsim-memory-XXXXXX").string();
    const fs::path dir = mkdtemp(pattern.data());
    const fs::path file = dir / FileName(int(state.range(2)));

    std::vector<std::string> args = {GROUPSIM_CLI, "--seed",          "1",
                                     "--world",    side + "x" + side, "--threshold",
                                     "0.1",        "--max-rounds",    rounds};
    args.insert(args.end(), output.Options.begin(), output.Options.end());
    if (!output.Options.empty()) args.push_back(file.string());

    ChildRun run;
    for (auto _ : state) run = RunChild(args);
    if (!WIFEXITED(run.Status) || WEXITSTATUS(run.Status) != 0) {
        state.SkipWithError("groupsim-cli failed");
    } else {
        state.counters["peak_MiB"] = double(run.PeakKiB) / 1024;
        if (!output.Options.empty()) state.counters["file_MB"] = double(fs::file_size(file)) / 1e6;
        if (state.range(2) == Events) state.counters["rows"] = double(DataRows(file));
    }
    state.SetLabel(output.Label);
    fs::remove_all(dir);
}

// Threshold 0.1 keeps agents changing round after round: 0.52 million rows
// of --events after the first round of a 1000 x 1000 world, 0.9 million
// after 16. --worlds writes a world after every round, each as it comes.
// The pictures need the picture library, built with the window.
void Cases(benchmark::internal::Benchmark* bench) {
    for (const int rounds : {1, 4, 16})
        for (const int output : {LogOnly, Events, WorldsCsv, WorldsNetcdf})
            bench->Args({1000, rounds, output});
    bench->Args({2000, 4, LogOnly});
    for (const int rounds : {1, 4}) bench->Args({2000, rounds, WorldsNetcdf});
#ifdef GROUPSIM_BENCH_PICTURES
    for (const int rounds : {1, 4})
        for (const int output : {Animation, ScaledAnimation}) bench->Args({1000, rounds, output});
    for (const int output : {LogOnly, ScaledAnimation, ScaledMap}) bench->Args({2000, 1, output});
#endif
}

BENCHMARK(CliPeakMemoryBench)->Apply(Cases)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace groupsim

BENCHMARK_MAIN();
