// Sweeps whose settings share their random numbers: --seeds common and a plan's seed column.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace groupsim::testing {
namespace {

// The rows of a sweep's file after its comment line and header.
std::vector<std::string> RowsOf(const fs::path& file) {
    std::vector<std::string> lines = Lines(ReadFile(file));
    // The file must hold at least its comment line and header, since begin() + 2 would lie past
    // the end of a shorter one. Callers assert that the sweep succeeded before they read its rows.
    lines.erase(lines.begin(), lines.begin() + 2);
    return lines;
}

// A row without the fields at `left` (in increasing order).
std::string Without(const std::string& row, std::vector<size_t> left) {
    std::vector<std::string> fields = Fields(row);
    // Fields go from the last position to the first, so the positions still to come keep their
    // meaning: for {0, 5} field 5 goes first, then field 0, while the other order would shift
    // field 5 to 4 and erase its neighbour. The test comes before the decrement, so the unsigned
    // counter ends cleanly at 0 and an empty list erases nothing.
    for (size_t n = left.size(); n-- > 0;) fields.erase(fields.begin() + std::ptrdiff_t(left[n]));
    std::string text;
    for (const std::string& field : fields) text += field + ',';
    return text;
}

// Gives a column's position in the header, the file's second line. A name that is not there gives
// the number of columns, which is no valid index into a row.
size_t ColumnOf(const fs::path& file, const std::string& name) {
    const std::vector<std::string> header = Fields(Lines(ReadFile(file))[1]);
    return size_t(std::find(header.begin(), header.end(), name) - header.begin());
}

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// command reads it. Binary mode keeps each newline as one byte.
void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// The threshold plays no part in moves: with common seeds every threshold
// gives replication r's row, while per-run seeds give every run its own.
TEST(CommonSeeds, AMoveOnlySweepGivesOneRowPerReplicationAtEveryThreshold) {
    TempDir dir;
    // Three thresholds with two replications each make six runs, numbered with the threshold
    // varying slowest: runs 0 and 1 are at 0.1, 2 and 3 at 2.0, 4 and 5 at 50.
    const std::vector<std::string> sweep = {"sweep", "--play-mode", "move",       "--vacancy",
                                            "0.1",   "--threshold", "0.1,2.0,50", "--replications",
                                            "2",     "--seed",      "1"};
    std::vector<std::string> common = sweep, perRun = sweep;
    common.insert(common.end(), {"--seeds", "common", "--out", "common.csv"});
    perRun.insert(perRun.end(), {"--out", "per-run.csv"});
    ASSERT_EQ(CliRun(common, dir, "", dir.Path()).Status, 0) << ReadFile(dir / ".stderr");
    ASSERT_EQ(CliRun(perRun, dir, "", dir.Path()).Status, 0) << ReadFile(dir / ".stderr");

    const std::vector<std::string> rows = RowsOf(dir / "common.csv");
    ASSERT_EQ(rows.size(), 6u);
    const size_t threshold = ColumnOf(dir / "common.csv", "threshold");
    // run % 2 is the replication, so run 5 (threshold 50, replication 1) must repeat row 1. The
    // run number in field 0 and the threshold differ between such rows by nature and are left out;
    // the seed stays in and must agree too.
    for (size_t run = 2; run < rows.size(); ++run)
        EXPECT_EQ(Without(rows[run], {0, threshold}), Without(rows[run % 2], {0, threshold}))
            << "run " << run;
    // The two replications must still differ, or a sweep that gave one seed to all six runs would
    // pass the loop above.
    EXPECT_NE(Without(rows[0], {0, threshold}), Without(rows[1], {0, threshold}));
    // Replication r's seed is the one per-run seeds give run r.
    const std::vector<std::string> perRunRows = RowsOf(dir / "per-run.csv");
    // These rows are compared whole, run number and threshold included, because runs 0 and 1 are
    // the two replications at the first threshold under either rule.
    EXPECT_EQ(rows[0], perRunRows[0]);
    EXPECT_EQ(rows[1], perRunRows[1]);
    // Run 2 is replication 0 at threshold 2.0. Common seeds repeat row 0 there, while per-run
    // seeds have moved on to a third seed, so the rows part from this run on.
    EXPECT_NE(Without(perRunRows[2], {0, threshold}), Without(rows[2], {0, threshold}));
    EXPECT_NE(ReadFile(dir / "common.csv").find(" --seeds common --seed 1 "), std::string::npos);
}

// The rule travels in the comment line: shards merge, and an interrupted
// sweep resumes, to the bytes of the whole.
TEST(CommonSeeds, ShardsAndResumeKeepTheRule) {
    TempDir dir;
    // Runs the same sweep with further options. ASSERT_EQ needs a function that returns void, and
    // a failure leaves this lambda only, not the test that called it.
    const auto sweep = [&](std::vector<std::string> more) {
        std::vector<std::string> args = {"sweep",       "--world",        "35x35",  "--threshold",
                                         "0.1:0.5:0.1", "--replications", "3",      "--seed",
                                         "4",           "--seeds",        "common", "--quiet"};
        args.insert(args.end(), more.begin(), more.end());
        const CliResult result = CliRun(args, dir, "", dir.Path());
        ASSERT_EQ(result.Status, 0) << result.Err;
    };
    // The files made below must equal whole.csv in their comment line too, so that line may not
    // vary with --out, --rounds or --shard.
    sweep({"--out", "whole.csv", "--rounds", "whole.rounds"});
    sweep({"--shard", "0/2", "--out", "0.csv"});
    sweep({"--shard", "1/2", "--out", "1.csv"});
    ASSERT_EQ(CliRun({"merge", "0.csv", "1.csv", "--out", "merged.csv"}, dir, "", dir.Path()).Status, 0)
        << ReadFile(dir / ".stderr");
    // Comparing inside EXPECT_TRUE keeps a failure short, where EXPECT_EQ would print both files.
    EXPECT_TRUE(ReadFile(dir / "merged.csv") == ReadFile(dir / "whole.csv"));

    std::vector<std::string> kept = Lines(ReadFile(dir / "whole.csv"));
    // Nine lines are the comment, the header and the rows of runs 0 to 6. With three replications
    // a threshold, the next run is 7 = 2 x 3 + 1, so the sweep resumes in the middle of a
    // threshold's replications, where a seed counted from the wrong start would show.
    kept.resize(9);
    std::string partial;
    for (const std::string& line : kept) partial += line + '\n';
    Write(dir / "r.csv.partial", partial);
    // No setting is repeated here: the resumed sweep has only the partial file to learn them from.
    // Its finished file takes the name without .partial.
    const CliResult resumed = CliRun({"sweep", "--resume", "r.csv.partial", "--quiet"}, dir, "", dir.Path());
    ASSERT_EQ(resumed.Status, 0) << resumed.Err;
    EXPECT_TRUE(ReadFile(dir / "r.csv") == ReadFile(dir / "whole.csv"));
}

// A plan's seed column runs each row once with its seed: the single run of
// the row's settings and that seed.
TEST(CommonSeeds, APlanSeedColumnSeedsEachRowOnce) {
    TempDir dir;
    // The first two rows differ in the threshold alone, so their moves can be compared. The third
    // seed, 4000000000, is above 2147483647, the largest signed 32-bit number, but within the
    // accepted 0..4294967295, so a seed held in a signed int would show.
    Write(dir / "plan.csv", "threshold,seed,vacancy\n0.1,7,0.1\n2.0,7,0.1\n0.5,4000000000,0.2\n");
    // The sweep's own --seed 1 is accepted beside the seed column but must not appear in any row's
    // seed, as the loop below checks.
    const CliResult result = CliRun({"sweep", "--plan", "plan.csv", "--world", "35x35", "--play-mode", "move",
                                     "--seed", "1", "--out", "plan.out", "--rounds", "plan.rounds"},
                                    dir, "", dir.Path());
    ASSERT_EQ(result.Status, 0) << result.Err;
    const std::vector<std::string> rows = RowsOf(dir / "plan.out");
    ASSERT_EQ(rows.size(), 3u);
    const size_t seed = ColumnOf(dir / "plan.out", "seed"),
                 replication = ColumnOf(dir / "plan.out", "replication");
    const size_t threshold = ColumnOf(dir / "plan.out", "threshold"),
                 point = ColumnOf(dir / "plan.out", "point");
    const char* seeds[] = {"7", "7", "4000000000"};
    for (size_t row = 0; row < rows.size(); ++row) {
        EXPECT_EQ(Fields(rows[row])[seed], seeds[row]);
        EXPECT_EQ(Fields(rows[row])[replication], "0");
    }
    // Each plan row is a point of its own, so the point is left out along with the run number and
    // threshold. What remains must agree, as both rows move agents with seed 7 and vacancy 0.1.
    EXPECT_EQ(Without(rows[0], {0, threshold, point}), Without(rows[1], {0, threshold, point}));
    // The comment line is read back on resume, and --replications is refused beside a plan with a
    // seed column, so writing it there would make the file impossible to resume.
    EXPECT_EQ(ReadFile(dir / "plan.out").find("--replications"), std::string::npos);

    // The rows of the seed's single run, round by round.
    ASSERT_EQ(CliRun({"--world", "35x35", "--play-mode", "move", "--threshold", "0.5", "--vacancy", "0.2",
                      "--seed", "4000000000", "--counts", "single.csv"},
                     dir, "", dir.Path())
                  .Status,
              0);
    // Rebuilds the part of plan.rounds that belongs to the third plan row: each line of the single
    // run's counts, without comment and header, behind the run number 2. As run 2 is the last of
    // the sweep, its lines must end the file.
    std::string single;
    for (const std::string& line : Lines(ReadFile(dir / "single.csv")))
        if (!line.starts_with('#') && !line.starts_with("phase")) single += "2," + line + '\n';
    const std::string rounds = ReadFile(dir / "plan.rounds");
    EXPECT_TRUE(rounds.ends_with(single)) << rounds;

    // What the comment line carries is read back: the plan resumes.
    std::vector<std::string> kept = Lines(ReadFile(dir / "plan.out"));
    // Keeps the comment, the header and run 0, so that runs 1 and 2 have to get their settings and
    // seeds again through the comment line.
    kept.resize(3);
    std::string partial;
    for (const std::string& line : kept) partial += line + '\n';
    Write(dir / "r.out.partial", partial);
    ASSERT_EQ(CliRun({"sweep", "--resume", "r.out.partial", "--quiet"}, dir, "", dir.Path()).Status, 0)
        << ReadFile(dir / ".stderr");
    EXPECT_TRUE(ReadFile(dir / "r.out") == ReadFile(dir / "plan.out"));
}

// Each case must end with status 2, its message on the error stream and nothing on standard
// output.
TEST(CommonSeeds, RefusesWhatContradictsTheRule) {
    TempDir dir;
    Write(dir / "seeded.csv", "threshold,seed\n0.1,7\n");
    // The seed column is given twice here with a different value each time, so neither could be
    // chosen without guessing.
    Write(dir / "twice.csv", "seed,threshold,seed\n1,0.1,2\n");
    Write(dir / "bad.csv", "threshold,seed\n0.1,-3\n");
    // A message need only occur somewhere in the error text, so a case may give just its
    // beginning. The third case repeats the second with the options the other way round: the
    // refusal must not depend on their order.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--seeds", "shared"}, "--seeds: \"shared\" is not per-run or common"},
        {{"--plan", "seeded.csv", "--replications", "2"},
         "--replications: the plan has a seed column, which runs each row once with its seed"},
        {{"--replications", "1", "--plan", "seeded.csv"}, "--replications: the plan has a seed column"},
        {{"--plan", "seeded.csv", "--seeds", "common"},
         "--seeds common: the plan has a seed column, which gives each row its seed"},
        {{"--plan", "twice.csv"}, "line 1: column \"seed\" is given twice"},
        {{"--plan", "bad.csv"}, "line 2: --seed: \"-3\" is not a whole number in 0..4294967295"},
    };
    for (const auto& [args, message] : cases) {
        std::vector<std::string> command = {"sweep", "--world", "35x35"};
        command.insert(command.end(), args.begin(), args.end());
        const CliResult result = CliRun(command, dir, "", dir.Path());
        EXPECT_EQ(result.Status, 2) << message;
        EXPECT_NE(result.Err.find(message), std::string::npos) << result.Err;
        EXPECT_EQ(result.Out, "");
    }
}

}  // namespace
}  // namespace groupsim::testing
