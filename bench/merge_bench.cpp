// groupsim-cli merge on the eight shards of a 420-run sweep, their --out
// files (a row per run) and their --rounds files (a row per round): reading,
// checking every row against the sweep and writing the merged file.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/shard_merge.h"
#include "cli/sweep_command.h"

namespace groupsim::cli {
namespace {

namespace fs = std::filesystem;

class ShardFiles {
public:
    static constexpr int Shards = 8;

    ShardFiles() {
        std::string pattern = (fs::temp_directory_path() / "groupsim-merge-bench-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        for (int k = 0; k < Shards; ++k) {
            Runs.push_back((dir_ / ("runs-" + std::to_string(k) + ".csv")).string());
            Rounds.push_back((dir_ / ("rounds-" + std::to_string(k) + ".csv")).string());
            SweepCommand({"--condition", "all", "--impact", "all", "--distance-par", "all", "--replications",
                          "2", "--seed", "1", "--shard", std::to_string(k) + "/" + std::to_string(Shards),
                          "--out", Runs.back(), "--rounds", Rounds.back()});
        }
    }
    ~ShardFiles() { fs::remove_all(dir_); }

    std::vector<std::string> Runs, Rounds;

private:
    fs::path dir_;
};

const ShardFiles& Files() {
    static const ShardFiles files;
    return files;
}

void BM_Merge420RunsIn8Shards(benchmark::State& state) {
    const std::vector<std::string>& paths = state.range(0) ? Files().Rounds : Files().Runs;
    uint64_t bytes = 0;
    for (const std::string& path : paths) bytes += fs::file_size(path);
    std::ofstream sink("/dev/null");
    for (auto _ : state) MergeShards(paths, &sink);
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

BENCHMARK(BM_Merge420RunsIn8Shards)->ArgName("rounds")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace groupsim::cli
