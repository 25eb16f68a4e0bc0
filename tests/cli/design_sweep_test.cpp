// Sweeps of a design over continuous ranges, its plan, and its files split,
// merged and resumed.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace groupsim::testing {
namespace {

// A saltelli design over two ranges (4 points a base point) crossed with two
// conditions, replicated twice: 2 x 3 x 4 x 2 = 48 runs, in a small world.
const std::vector<std::string> DesignOptions = {"--threshold", "0..2",        "--max-rounds",
                                                "5..40",       "--condition", "4:polarized,3:dist=1.5",
                                                "--design",    "saltelli:3"};
// Kept apart from the design's options because the design command takes only those and refuses
// --replications, while the sweep of the written plan needs these without the design.
const std::vector<std::string> RunOptions = {"--world", "35x35", "--replications", "2",
                                             "--seed",  "7",     "--quiet"};

// The first list is taken by value and extended as a copy, so the shared option lists stay
// unchanged from test to test.
std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Drops the comment line only, so the header is still part of what is compared. Without a newline,
// find gives npos, npos + 1 wraps to 0 and the whole text comes back.
std::string RowsOf(const std::string& text) { return text.substr(text.find('\n') + 1); }

// Runs the 48-run sweep once for all tests of the suite and keeps its directory in whole_. The
// tests only read whole.csv from it and write their own files to a TempDir of their own, so they
// can run in any order.
class DesignSweep : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        whole_ = std::make_unique<TempDir>();
        const CliResult result =
            CliRun(Joined(Joined({"sweep"}, DesignOptions), Joined(RunOptions, {"--out", "whole.csv"})),
                   *whole_, "", whole_->Path());
        ASSERT_EQ(result.Status, 0) << result.Err;
    }
    // Destroys the directory object when the suite ends instead of leaving it to the destruction
    // of statics at program exit.
    static void TearDownTestSuite() { whole_.reset(); }
    static std::string Whole() { return ReadFile(*whole_ / "whole.csv"); }

    static std::unique_ptr<TempDir> whole_;
};

std::unique_ptr<TempDir> DesignSweep::whole_;

// The lists vary slowest, then the design's point, then the replication;
// a row's values given to a single run repeat it.
TEST_F(DesignSweep, RunsAreNumberedListsPointReplicationAndRepeatAlone) {
    const std::vector<std::string> lines = Lines(Whole());
    ASSERT_EQ(lines.size(), 2u + 48u);
    EXPECT_NE(lines[0].find("--threshold \"0..2\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("--design saltelli:3 "), std::string::npos) << lines[0];
    const std::vector<std::string> header = Fields(lines[1]);
    // The checks below take columns by number, so the header must first confirm that 7, 8 and 9
    // are replication, point and seed.
    ASSERT_EQ(std::vector<std::string>(header.begin() + 7, header.begin() + 10),
              (std::vector<std::string>{"replication", "point", "seed"}));
    // Each condition has 3 x 4 = 12 points of two replications, 24 runs. Run 17 is thus in the
    // first condition, at point 17 / 2 % 12 = 8, replication 1; run 46 is in the second, at point
    // 23 % 12 = 11, replication 0. The division drops the replication and the remainder starts the
    // points again at the second condition.
    for (size_t run = 0; run < 48; ++run) {
        const std::vector<std::string> row = Fields(lines[run + 2]);
        EXPECT_EQ(row[0], std::to_string(run));
        EXPECT_EQ(row[1], run < 24 ? "4:polarized" : "3:dist=1.5");
        EXPECT_EQ(row[8], std::to_string(run / 2 % 12));
        EXPECT_EQ(row[7], std::to_string(run % 2));
    }
    TempDir dir;
    // The three runs cover both conditions and both replications, and include the very first run.
    for (const size_t run : {size_t(0), size_t(17), size_t(46)}) {
        const std::vector<std::string> row = Fields(lines[run + 2]);
        // The threshold, round limit and seed of the run, which alone repeat it.
        const CliResult single =
            CliRun({"--condition", row[1], "--threshold", row[3], "--max-rounds", row[20], "--world", "35x35",
                    "--seed", row[9], "--counts", "single.csv"},
                   dir, "", dir.Path());
        ASSERT_EQ(single.Status, 0) << single.Err;
        // The last line of the counts file holds the run's final counts. Its first three fields
        // are left out, and the rest must stand in the sweep's row from column 14 on, as many as
        // there are.
        const std::vector<std::string> last = Fields(Lines(ReadFile(dir / "single.csv")).back());
        const std::vector<std::string> counts(last.begin() + 3, last.end());
        EXPECT_EQ(
            std::vector<std::string>(row.begin() + 14, row.begin() + 14 + std::ptrdiff_t(counts.size())),
            counts)
            << lines[run + 2];
    }
}

// design writes the settings as a plan, whose sweep runs the same rows; a
// plan's point column gives its rows' points.
TEST_F(DesignSweep, ThePlanOfTheDesignRunsItsRows) {
    TempDir dir;
    const CliResult plan =
        CliRun(Joined(Joined({"design"}, DesignOptions), {"--out", "plan.csv"}), dir, "", dir.Path());
    ASSERT_EQ(plan.Status, 0) << plan.Err;
    const std::vector<std::string> planLines = Lines(ReadFile(dir / "plan.csv"));
    // Two conditions times 12 points give 24 rows below the header. Replications are no part of a
    // plan: they come from RunOptions when it is swept, which makes the 48 runs again.
    ASSERT_EQ(planLines.size(), 1u + 24u);
    EXPECT_EQ(planLines[0], "point,condition,threshold,max_rounds");
    const CliResult swept =
        CliRun(Joined({"sweep", "--plan", "plan.csv"}, Joined(RunOptions, {"--out", "plan.out"})), dir, "",
               dir.Path());
    ASSERT_EQ(swept.Status, 0) << swept.Err;
    // The comment lines are left out because the two sweeps were given by different commands;
    // header, run numbers, points and seeds must all agree.
    EXPECT_TRUE(RowsOf(ReadFile(dir / "plan.out")) == RowsOf(Whole()));
}

TEST_F(DesignSweep, ShardsMergeAndAResumedSweepEqualsTheWhole) {
    TempDir dir;
    for (const char* shard : {"0/3", "1/3", "2/3"}) {
        // The shard's first character names its file, so 1/3 writes part1.csv.
        const CliResult part = CliRun(
            Joined(Joined({"sweep"}, DesignOptions),
                   Joined(RunOptions, {"--shard", shard, "--out", std::string("part") + shard[0] + ".csv"})),
            dir, "", dir.Path());
        ASSERT_EQ(part.Status, 0) << part.Err;
    }
    // The parts are given out of order, so merge has to put the rows in order by itself. Without
    // --out the merged file goes to standard output.
    const CliResult merged = CliRun({"merge", "part2.csv", "part0.csv", "part1.csv"}, dir, "", dir.Path());
    ASSERT_EQ(merged.Status, 0) << merged.Err;
    EXPECT_TRUE(merged.Out == Whole());
    const CliResult missing = CliRun({"merge", "--missing", "part0.csv", "part2.csv"}, dir, "", dir.Path());
    ASSERT_EQ(missing.Status, 0) << missing.Err;
    std::string shard1;
    // Shard 1/3 holds every third run from run 1 on: 1, 4, 7 and so on to 46, sixteen in all. With
    // part1.csv left out, exactly these numbers must be listed, joined by commas.
    for (int run = 1; run < 48; run += 3) shard1 += (shard1.empty() ? "" : ",") + std::to_string(run);
    EXPECT_EQ(missing.Out, shard1 + "\n");

    // An interrupted sweep's file, cut inside a row, finished by --resume.
    const std::string whole = Whole();
    size_t cut = 0;
    // Steps over 22 lines, the comment, the header and the rows of runs 0 to 19, so that cut is
    // the offset where run 20's row begins.
    for (int line = 0; line < 2 + 20; ++line) cut = whole.find('\n', cut) + 1;
    // The nine further bytes are a torn piece of run 20's row. The resumed sweep has to drop them
    // and do run 20 again, or the result could not equal the whole file.
    std::ofstream(dir / "r.csv.partial", std::ios::binary) << whole.substr(0, cut + 9);
    const CliResult resumed = CliRun({"sweep", "--resume", "r.csv.partial", "--quiet"}, dir, "", dir.Path());
    ASSERT_EQ(resumed.Status, 0) << resumed.Err;
    EXPECT_TRUE(ReadFile(dir / "r.csv") == whole);
}

// The design seed, not the sweep's, draws a Latin hypercube (the sweep's
// seed without it), and the comment line repeats it: shards merge.
TEST(DesignSweeps, TheDesignSeedDrawsTheDesignAndTravelsInTheComment) {
    TempDir dir;
    // Sweeps six points with the given seed options and returns the threshold column as text.
    // RowsOf keeps the header, so the first entry is the column's name, which is the same in every
    // result and does not disturb the comparisons.
    const auto thresholds = [&](const std::vector<std::string>& seeds, const std::string& out) {
        const CliResult result = CliRun(Joined({"sweep", "--threshold", "0..2", "--design", "lhs:6",
                                                "--world", "35x35", "--quiet", "--out", out},
                                               seeds),
                                        dir, "", dir.Path());
        // EXPECT_EQ, because ASSERT_EQ cannot be used in a function that returns a value.
        EXPECT_EQ(result.Status, 0) << result.Err;
        std::vector<std::string> column;
        for (const std::string& row : Lines(RowsOf(ReadFile(dir / out)))) column.push_back(Fields(row)[3]);
        return column;
    };
    // Four sweeps separate the two seeds: another --seed with design seed 9 gives the same
    // thresholds, --seed 9 alone gives them as well, and --seed 1 alone gives others, which proves
    // that the design seed and not the 1 drew the first set.
    const std::vector<std::string> drawn = thresholds({"--seed", "1", "--design-seed", "9"}, "whole.csv");
    EXPECT_EQ(thresholds({"--seed", "2", "--design-seed", "9"}, "other.csv"), drawn);
    EXPECT_EQ(thresholds({"--seed", "9"}, "nine.csv"), drawn);
    EXPECT_NE(thresholds({"--seed", "1"}, "one.csv"), drawn);
    // Only the files matter here, so the returned columns are dropped.
    thresholds({"--seed", "1", "--design-seed", "9", "--shard", "0/2"}, "0.csv");
    thresholds({"--seed", "1", "--design-seed", "9", "--shard", "1/2"}, "1.csv");
    const CliResult merged = CliRun({"merge", "0.csv", "1.csv"}, dir, "", dir.Path());
    ASSERT_EQ(merged.Status, 0) << merged.Err;
    EXPECT_TRUE(merged.Out == ReadFile(dir / "whole.csv"));
}

// A sweep without a design has no point column: seed follows replication directly, where a
// design's header has point between them.
TEST(DesignSweeps, ListSweepsKeepTheirColumns) {
    TempDir dir;
    const CliResult lists =
        CliRun({"sweep", "--threshold", "0.1:0.3:0.1", "--world", "35x35", "--seed", "1"}, dir);
    ASSERT_EQ(lists.Status, 0) << lists.Err;
    EXPECT_NE(Lines(lists.Out)[1].find(",search_dist,replication,seed,move_rounds,"), std::string::npos);
}

TEST(DesignSweeps, RefusalsNameWhatIsWrong) {
    // Says is a part of the expected message. Two of the numbers are worked out: three ranges need
    // five points a base point, so saltelli:200001 has 200001 x 5 = 1000005 points; and at vacancy
    // 0.9996 a 35x35 world of 1225 cells would hold 0.49 agents, less than one.
    const struct {
        std::vector<std::string> Args;
        std::string Says;
    } cases[] = {
        {{"sweep", "--threshold", "0..2"},
         "--threshold: \"0..2\" is a continuous range, which needs --design"},
        {{"sweep", "--design", "lhs:5"}, "--design lhs:5 needs a continuous range LOW..HIGH"},
        {{"sweep", "--design", "grid:5", "--threshold", "0..2"}, "--design: \"grid:5\" is not lhs:N"},
        {{"sweep", "--design", "morris:5:3", "--threshold", "0..2"}, "L an even number of levels"},
        {{"sweep", "--design-seed", "4"}, "--design-seed needs --design"},
        {{"sweep", "--threshold", "0.5,0..2", "--design", "lhs:5"}, "which stands alone"},
        {{"sweep", "--threshold", "2..1", "--design", "lhs:5"}, "LOW below HIGH"},
        {{"sweep", "--vacancy", "0..1", "--design", "lhs:5"}, "in 0 <= F < 1"},
        {{"sweep", "--max-rounds", "1..2.5", "--design", "lhs:5"}, "of whole numbers in 1..100000"},
        {{"sweep", "--world", "35x35", "--vacancy", "0.5..0.9996", "--design", "lhs:5"}, "leaves no agent"},
        {{"sweep", "--threshold", "0..2", "--vacancy", "0..0.5", "--max-rounds", "1..9", "--design",
          "saltelli:200001"},
         "has 1000005 points over 3 ranges"},
        {{"sweep", "--threshold", "0..2", "--design", "lhs:5", "--plan", "p.csv"}, "--plan"},
        {{"design", "--threshold", "0..2", "--design", "lhs:5", "--replications", "2"},
         "design writes a plan and runs nothing: --replications is for groupsim-cli sweep --plan"},
        {{"design", "--threshold", "0.5"}, "design needs --design and a continuous range"},
    };
    TempDir dir;
    // The plan is a valid one, so the case that names it is refused for giving both a plan and a
    // design, not for the file.
    std::ofstream(dir / "p.csv") << "threshold\n0.5\n";
    for (const auto& c : cases) {
        const CliResult result = CliRun(c.Args, dir, "", dir.Path());
        EXPECT_EQ(result.Status, 2) << c.Says;
        EXPECT_NE(result.Err.find(c.Says), std::string::npos) << result.Err;
        // Nothing may reach standard output, so a refused command leaves no half-written table in
        // a pipe.
        EXPECT_EQ(result.Out, "");
    }
}

}  // namespace
}  // namespace groupsim::testing
