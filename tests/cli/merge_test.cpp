/*
 * Runs groupsim-cli and holds its merge command to one standard: the files of a sweep's parts must
 * give back, byte for byte, the file of the undivided sweep, or be refused with status 2 and one
 * line of error. The fixture makes a sixteen-run sweep and its three shards once; tests look these
 * files up by kind and name, and put further ones beside them under names of their own. Refusals
 * are provoked with copies of a shard's file in which some lines or fields were changed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/shell_words.h"
#include "runs/options/model_options.h"
#include "runs/options/quoted.h"
#include "runs/options/usage_error.h"
#include "runs/sweeps/run_selection.h"
#include "tests/support/process.h"

namespace groupsim::cli {
using namespace runs;
namespace {

namespace fs = std::filesystem;
using groupsim::testing::CliResult;
using groupsim::testing::CliRun;
using groupsim::testing::Lines;
using groupsim::testing::ReadFile;
using groupsim::testing::TempDir;

// A file name as messages echo it.
std::string Q(const std::string& path) { return Quoted(path); }

// Sixteen runs, with one phase and with two, a few of them ending in
// consensus; `more` gives further options in pairs, or other values for the
// sweep's own.
std::vector<std::string> SmallSweep(const std::vector<std::string>& more) {
    // Two conditions, two thresholds, two play modes and two replications make 2 * 2 * 2 * 2 = 16
    // runs, numbered from 0 to 15. The run numbers expected below rest on this count: shard 0/3
    // holds 0, 3, 6, 9, 12 and 15, and the other two hold five runs each.
    std::vector<std::pair<std::string, std::string>> options = {{"--condition", "4:polarized,5:skewed"},
                                                                {"--threshold", "0.1,2.0"},
                                                                {"--play-mode", "change,move change"},
                                                                {"--replications", "2"},
                                                                {"--seed", "5"}};
    // Items are taken two at a time, option then value; a last item without a partner is left out.
    for (size_t i = 0; i + 1 < more.size(); i += 2) {
        // The search covers what earlier pairs added as well, so an option occurs once in the
        // command however often `more` names it, and its last value stands: a pair of --seed and 6
        // turns the default 5 into 6 in place.
        const auto given = std::find_if(options.begin(), options.end(),
                                        [&](const auto& option) { return option.first == more[i]; });
        if (given != options.end())
            given->second = more[i + 1];
        else
            options.emplace_back(more[i], more[i + 1]);
    }
    std::vector<std::string> args = {"sweep"};
    for (const auto& [name, value] : options) args.insert(args.end(), {name, value});
    return args;
}

// Chooses the suffix in File() and is the index into KindOptions, so the two must keep the same
// order.
enum Kind { Runs, Rounds };
constexpr const char* KindOptions[] = {"--out", "--rounds"};

// The whole sweep and its three shards, run once for every test.
class Merge : public ::testing::Test {
protected:
    // files_ has to exist before the first Sweep(), which dereferences it. Shards count from 0, so
    // the last of three is 2/3.
    static void SetUpTestSuite() {
        files_ = std::make_unique<TempDir>();
        Sweep({}, "whole");
        for (const char* shard : {"0", "1", "2"}) Sweep({"--shard", std::string(shard) + "/3"}, shard);
    }
    static void TearDownTestSuite() { files_.reset(); }

    // Runs the small sweep with `more`, its files named NAME.out and NAME.rounds.
    static void Sweep(std::vector<std::string> more, const std::string& name) {
        // Both files come from one run of the sweep, so a test that loops over the kinds needs
        // only one call for the two.
        more.insert(more.end(), {"--out", File(Runs, name), "--rounds", File(Rounds, name)});
        const CliResult result = CliRun(SmallSweep(more), *files_);
        // A fatal assertion leaves only this function, which therefore has to return void; the
        // calling test still goes on after a failure here.
        ASSERT_EQ(result.Status, 0) << result.Err;
    }
    static std::string File(Kind kind, const std::string& name) {
        return (*files_ / (name + (kind == Runs ? ".out" : ".rounds"))).string();
    }
    static std::vector<std::string> Files(Kind kind, const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        for (const std::string& name : names) paths.push_back(File(kind, name));
        return paths;
    }

    // groupsim-cli merge with `args`, its output in out_.
    CliResult RunMerge(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"merge"};
        all.insert(all.end(), args.begin(), args.end());
        return CliRun(all, out_);
    }

    // Shared by the tests until TearDownTestSuite(): a test may add files but must leave whole, 0,
    // 1 and 2 as they are, or the tests after it compare against something else.
    static std::unique_ptr<TempDir> files_;
    // Part of the fixture object, which gtest builds anew for each test, so a test can check that
    // a refused merge left nothing in it.
    TempDir out_;
};

std::unique_ptr<TempDir> Merge::files_;

// Each order is merged to standard output and to --out, for both kinds: 6 * 2 * 2 = 24 merges of
// shards. Equality with the whole file also means that the shards' --shard option is gone from the
// merged comment line.
TEST_F(Merge, ShardsInAnyOrderMakeTheWholeSweepsFile) {
    // Sorted at the start, as next_permutation() needs to reach all 3! = 6 orders. When it returns
    // false it has sorted the names again, so the second kind starts from the same place.
    std::vector<std::string> names = {"0", "1", "2"};
    for (Kind kind : {Runs, Rounds}) {
        const std::string whole = ReadFile(File(kind, "whole"));
        do {
            const CliResult toStdout = RunMerge(Files(kind, names));
            ASSERT_EQ(toStdout.Status, 0) << toStdout.Err;
            EXPECT_EQ(toStdout.Out, whole) << KindOptions[kind] << " " << names[0] << names[1] << names[2];

            // Each order writes over the merged.csv of the one before, so an existing file has to
            // be replaced as a whole.
            std::vector<std::string> args = {"--out", (out_ / "merged.csv").string()};
            for (const std::string& file : Files(kind, names)) args.push_back(file);
            ASSERT_EQ(RunMerge(args).Status, 0);
            EXPECT_EQ(ReadFile(out_ / "merged.csv"), whole);
        } while (std::next_permutation(names.begin(), names.end()));
        // The whole file alone is its own merge.
        EXPECT_EQ(RunMerge({File(kind, "whole")}).Out, whole);
    }
}

TEST_F(Merge, RunsListRowsAreTheWholeSweepsRows) {
    // The list is out of order: the comment line must show it sorted, as 2-4,13, and the rows must
    // come in the order of the runs, not of the list.
    Sweep({"--runs", "13,2-4"}, "listed");
    for (Kind kind : {Runs, Rounds}) {
        const auto lines = Lines(ReadFile(File(kind, "listed")));
        const auto whole = Lines(ReadFile(File(kind, "whole")));
        EXPECT_NE(lines[0].find(" --seed 5 --runs 2-4,13 # groupsim="), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1], whole[1]);
        // Built by walking the whole file's lines, so the rows stay in its order. A row starts
        // with its run number and a comma and fits one of the four prefixes at most, so none is
        // taken twice.
        std::vector<std::string> expected;
        for (const std::string& row : whole)
            for (const char* run : {"2,", "3,", "4,", "13,"})
                if (row.starts_with(run)) expected.push_back(row);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected) << KindOptions[kind];
    }
}

// A shard that never arrived: merge names its runs, --missing lists them for
// --runs, they are run alone, and the merge is whole.
TEST_F(Merge, MissingRunsRunAloneCompleteTheSweep) {
    for (Kind kind : {Runs, Rounds}) {
        // Shard 0 is left out, and with it each run from 0 to 15 that 3 divides.
        const CliResult refused = RunMerge(Files(kind, {"1", "2"}));
        ASSERT_EQ(refused.Status, 2);
        EXPECT_EQ(refused.Err, "groupsim-cli: runs 0,3,6,9,12,15 missing: in none of the files\n");

        std::vector<std::string> args = {"--missing"};
        for (const std::string& file : Files(kind, {"1", "2"})) args.push_back(file);
        const CliResult listed = RunMerge(args);
        ASSERT_EQ(listed.Status, 0) << listed.Err;
        ASSERT_EQ(listed.Out, "0,3,6,9,12,15\n");

        // The printed line goes to --runs as it stands; at(0) would throw if nothing had been
        // printed.
        Sweep({"--runs", Lines(listed.Out).at(0)}, "rerun");
        // The runs of the three files interleave: 0 comes from rerun, 1 from shard 1, 2 from shard
        // 2, then 3 from rerun again. Putting the files one after another would not give the whole
        // sweep's rows.
        const CliResult merged = RunMerge(Files(kind, {"2", "rerun", "1"}));
        ASSERT_EQ(merged.Status, 0) << merged.Err;
        EXPECT_EQ(merged.Out, ReadFile(File(kind, "whole")));
    }
}

// A sweep of 500 quick runs of which a quarter arrived: the refusal stays one
// line, and --missing lists the other 375 in lines of at most 100 ranges,
// each a --runs list; run alone, they complete the sweep.
TEST_F(Merge, ManyMissingRunsAreCountedAndListedInLines) {
    // No option here lists several values, so the 500 replications are the 500 runs, 0 to 499.
    const std::vector<std::string> sweep = {
        "sweep", "--world", "35x35", "--max-rounds", "1", "--replications", "500", "--seed", "3"};
    const auto sweepTo = [&](const std::string& name, std::vector<std::string> more) {
        std::vector<std::string> args = sweep;
        args.insert(args.end(), more.begin(), more.end());
        args.insert(args.end(), {"--out", (*files_ / name).string()});
        const CliResult result = CliRun(args, out_);
        ASSERT_EQ(result.Status, 0) << result.Err;
    };
    sweepTo("many-whole.csv", {});
    // Shard 1/4 holds the runs 1, 5, 9 and so on to 497, which is 125 of the 500. That leaves 0,
    // then groups of three from 2-4 on, and the pair 498-499 at the end.
    sweepTo("many-1.csv", {"--shard", "1/4"});
    const std::string arrived = (*files_ / "many-1.csv").string();

    const CliResult refused = RunMerge({arrived});
    ASSERT_EQ(refused.Status, 2);
    // The whole text is compared, so the count, the seven ranges before the dots and the pointer
    // to --missing are all fixed here.
    EXPECT_EQ(
        refused.Err,
        "groupsim-cli: 375 runs (0,2-4,6-8,10-12,14-16,18-20,22-24,...) missing: in none of the files (all "
        "of them: groupsim-cli merge --missing FILE...)\n");

    const CliResult listed = RunMerge({"--missing", arrived});
    ASSERT_EQ(listed.Status, 0) << listed.Err;
    const auto lines = Lines(listed.Out);
    // The gaps make 1 + 124 + 1 = 126 ranges: 0, the triples 2-4 to 494-496, and 498-499. The
    // first line takes 100 of them, 0 and 99 triples, the last of which starts at 2 + 98 * 4 =
    // 394; the other 26 go to the second line.
    ASSERT_EQ(lines.size(), 2u) << listed.Out;
    EXPECT_TRUE(lines[0].starts_with("0,2-4,6-8,")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(",390-392,394-396")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("398-400,402-404,")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with(",494-496,498-499")) << lines[1];

    std::vector<std::string> parts = {arrived};
    // Each printed line becomes a sweep of its own, so that the arrived file and the new ones
    // together hold each of the 500 runs once.
    for (size_t line = 0; line < lines.size(); ++line) {
        const std::string name = "many-again-" + std::to_string(line) + ".csv";
        sweepTo(name, {"--runs", lines[line]});
        parts.push_back((*files_ / name).string());
    }
    const CliResult merged = RunMerge(parts);
    ASSERT_EQ(merged.Status, 0) << merged.Err;
    EXPECT_EQ(merged.Out, ReadFile(*files_ / "many-whole.csv"));
}

TEST_F(Merge, MissingListsFromCommentLinesOnly) {
    const std::string out0 = File(Runs, "0"), out1 = File(Runs, "1"), out2 = File(Runs, "2");
    const std::string absent = (*files_ / "absent.csv").string();
    // The other seed alone makes this another sweep; its run numbers are the same as those of
    // shard 2.
    Sweep({"--shard", "2/3", "--seed", "6"}, "missing-seed6");
    const struct {
        std::vector<std::string> Args;
        int Status;
        // All of standard output. Nothing missing is a success that prints nothing, not even an
        // empty line.
        std::string Out;
        std::string Says;  // in the one line on standard error
    } cases[] = {
        {{out2, out0, out1}, 0, "", ""},
        {{File(Runs, "whole")}, 0, "", ""},
        // A run twice is the merge's to report; the missing ones are listed all the same.
        {{out0, out0, out1}, 0, "2,5,8,11,14\n", ""},
        {{File(Rounds, "1")}, 0, "0,2-3,5-6,8-9,11-12,14-15\n", ""},
        {{out0, File(Runs, "missing-seed6")}, 2, "", "is from another sweep than " + Q(out0)},
        {{out0, File(Rounds, "1")}, 2, "", Q(out0) + " is a --out file but"},
        {{out0, absent}, 2, "", "cannot read " + Q(absent)},
        {{"--out", (out_ / "list.txt").string(), out0}, 2, "", "--missing and --out cannot be combined"},
        {{}, 2, "", "merge needs the files to merge"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--missing"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const CliResult result = RunMerge(args);
        EXPECT_EQ(result.Status, c.Status) << c.Says << result.Err;
        EXPECT_EQ(result.Out, c.Out) << c.Says;
        // An empty Says stands for a silent success. It needs its own branch, as find() of an
        // empty string succeeds on any text.
        if (c.Says.empty()) {
            EXPECT_EQ(result.Err, "");
        } else {
            EXPECT_EQ(Lines(result.Err).size(), 1u) << result.Err;
            EXPECT_NE(result.Err.find(c.Says), std::string::npos) << result.Err << "should say: " << c.Says;
        }
        // Holds for the case with --out too: the refused combination must not have created
        // list.txt.
        EXPECT_TRUE(out_.Files().empty()) << c.Says;
    }
}

// A copy of a file with `change` applied to its lines.
std::string Changed(const std::string& path, const std::string& name,
                    const std::function<void(std::vector<std::string>&)>& change) {
    // Lines are changed without their line ends and each gets one back on writing, so a copy that
    // is not empty ends in a line end whatever `change` dropped. The copy lies beside its source,
    // where one of the same name would be replaced.
    auto lines = Lines(ReadFile(path));
    change(lines);
    std::string changed = (fs::path(path).parent_path() / name).string();
    std::ofstream out(changed, std::ios::binary);
    for (const std::string& line : lines) out << line << '\n';
    return changed;
}

// merge opens nothing that its inputs name: a sweep of scenario files merges
// from anywhere, whatever became of the files, and a comment line that names
// a FIFO does not make it wait.
TEST_F(Merge, ScenarioSweepsMergeWithoutOpeningTheirFiles) {
    TempDir dir;
    // A file name may hold a line break and an escape character. Written raw, the first would
    // split the comment line in two, so the name must appear there in the shell's $'...' form.
    const std::string odd = "odd\n\x1b.toml";
    std::ofstream(dir / "a.toml") << "shares = [50, 50]\ndistance = [[0, 1], [1, 0]]\n";
    std::ofstream(dir / odd)
        << "name = \"x, y\"\nshares = [20, 30, 50]\ndistance = [[0, 1, 2], [1, 0, 1], [2, 1, 0]]\n";
    const std::vector<std::string> sweep = {"sweep",  "--scenario", "a.toml," + odd, "--replications", "3",
                                            "--seed", "9"};
    // The last argument of CliRun() makes `dir` the working directory, so scenarios and outputs go
    // by bare names, and these are what the comment line records.
    const auto sweepTo = [&](const std::string& name, std::vector<std::string> more) {
        std::vector<std::string> args = sweep;
        args.insert(args.end(), more.begin(), more.end());
        args.insert(args.end(), {"--out", name});
        ASSERT_EQ(CliRun(args, dir, "", dir.Path()).Status, 0);
    };
    sweepTo("whole.csv", {});
    sweepTo("0.csv", {"--shard", "0/2"});
    sweepTo("1.csv", {"--shard", "1/2"});
    const std::string whole = ReadFile(dir / "whole.csv");
    const std::string comment = whole.substr(0, whole.find('\n'));
    EXPECT_NE(comment.find("--scenario $'a.toml,odd\\n\\x1b.toml'"), std::string::npos) << comment;
    EXPECT_NE(comment.find(" scenario='a.toml' sha256="), std::string::npos) << comment;

    // One scenario file is gone and the other has new content. The first merge runs where the
    // names still lead to them, the second from the test's own working directory, and both must
    // give the whole file.
    fs::remove(dir / "a.toml");
    std::ofstream(dir / odd) << "changed";
    const CliResult merged = CliRun({"merge", "1.csv", "0.csv"}, out_, "", dir.Path());
    ASSERT_EQ(merged.Status, 0) << merged.Err;
    EXPECT_EQ(merged.Out, whole);
    const CliResult elsewhere = RunMerge({(dir / "0.csv").string(), (dir / "1.csv").string()});
    ASSERT_EQ(elsewhere.Status, 0) << elsewhere.Err;
    EXPECT_EQ(elsewhere.Out, whole);

    // Opening a FIFO to read blocks until something opens it to write, and nothing here does, so a
    // merge that opened the named scenario would hang.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::string forged = whole;
    // Both positions are looked up again each time, since putting four characters for six moves
    // the line break. The loop ends when the next a.toml lies beyond the first line, or when there
    // is none and find() gives npos, the largest value; the rows are left as they were.
    for (size_t at; (at = forged.find("a.toml")) < forged.find('\n');) forged.replace(at, 6, "fifo");
    std::ofstream(dir / "forged.csv") << forged;
    const CliResult fromFifo = CliRun({"merge", "--out", "merged.csv", "forged.csv"}, out_, "", dir.Path());
    ASSERT_EQ(fromFifo.Status, 0) << fromFifo.Err;
    EXPECT_EQ(ReadFile(dir / "merged.csv"), forged);

    // A shard run on another content of a scenario file is another sweep.
    std::string otherContent = ReadFile(dir / "1.csv");
    // The digest starts 8 characters after the match, the length of the searched text with its
    // space. Names and options still agree, so only the digest tells the two sweeps apart.
    otherContent.replace(otherContent.find(" sha256=") + 8, 4, "0000");
    std::ofstream(dir / "other.csv") << otherContent;
    const CliResult mixed = CliRun({"merge", "0.csv", "other.csv"}, out_, "", dir.Path());
    EXPECT_EQ(mixed.Status, 2);
    EXPECT_NE(mixed.Err.find("\"other.csv\" is from another sweep than \"0.csv\""), std::string::npos)
        << mixed.Err;
}

// The checks of rows refuse no file a sweep writes: sweeps of every play
// mode, of empty cells from none to nearly all, of small, long and large
// worlds, of the conditions and of scenarios from 2 to 9 groups, each
// merged alone and resumed from its whole files as kept, which checks its
// rows against its rounds.
TEST_F(Merge, EverySortOfSweepPassesItsOwnChecks) {
    TempDir dir;
    std::ofstream(dir / "two.toml")
        << "name = \"two, halves\"\nshares = [50, 50]\ndistance = [[0, 1], [1, 0]]\n";
    std::ofstream(dir / "skew.toml") << "shares = [97, 2, 1]\ndistance = [[0, 1, 2], [1, 0, 1], [2, 1, 0]]\n";
    {
        // The inner block closes the stream, so the file is complete before a sweep reads it. The
        // shares add up to 8 * 11 + 12 = 100, and groups i and j are |i - j| apart, which gives a
        // symmetric table with zeros on its diagonal.
        std::ofstream nine(dir / "nine.toml");
        nine << "shares = [11, 11, 11, 11, 11, 11, 11, 11, 12]\ndistance = [";
        for (int i = 0; i < 9; ++i) {
            nine << (i ? ", [" : "[");
            for (int j = 0; j < 9; ++j) nine << (j ? ", " : "") << std::abs(i - j);
            nine << "]";
        }
        nine << "]\n";
    }
    const std::string scenarios =
        std::string(GROUPSIM_SCENARIO_DIR) + "/4-polarized.toml,two.toml,skew.toml,nine.toml";
    // The second sweep goes furthest with empty cells: at a vacancy of 0.999 a 35x35 world has
    // about 1225 * 0.001 = 1.2 agents, so rows in which most groups have no members must pass the
    // checks too.
    const std::vector<std::vector<std::string>> sweeps = {
        {"--condition", "all", "--play-mode", "all", "--threshold", "0.1,0.5,2.0", "--vacancy", "0,0.05,0.3",
         "--world", "35x35"},
        {"--scenario", scenarios, "--play-mode", "all", "--vacancy", "0,0.25,0.9,0.99,0.999", "--world",
         "35x35,100x40", "--replications", "2"},
        {"--condition", "all", "--impact", "all", "--distance-par", "all", "--search-dist", "all", "--world",
         "35x35", "--max-rounds", "1,4"},
        {"--world", "300x300,1000x35", "--vacancy", "0,0.01,0.6", "--play-mode", "all", "--max-rounds", "3"},
    };
    for (size_t n = 0; n < sweeps.size(); ++n) {
        const std::string name = "s" + std::to_string(n);
        std::vector<std::string> args = {
            "sweep",   "--seed", std::to_string(n + 1), "--jobs",   "4",
            "--quiet", "--out",  name + ".csv",         "--rounds", name + ".rounds"};
        args.insert(args.end(), sweeps[n].begin(), sweeps[n].end());
        ASSERT_EQ(CliRun(args, dir, "", dir.Path()).Status, 0) << name;
        for (const char* kind : {".csv", ".rounds"}) {
            const CliResult merged = CliRun({"merge", name + kind}, dir, "", dir.Path());
            EXPECT_EQ(merged.Status, 0) << merged.Err;
            // Both copies must be there before the resume: it is given only the .csv.partial name
            // but has to finish the rounds file as well, which is compared at the end.
            fs::copy_file(dir / (name + kind), dir / ("kept-" + name + kind + ".partial"));
        }
        const CliResult resumed =
            CliRun({"sweep", "--resume", "kept-" + name + ".csv.partial", "--quiet"}, dir, "", dir.Path());
        EXPECT_EQ(resumed.Status, 0) << resumed.Err;
        // EXPECT_TRUE of the comparison, not EXPECT_EQ, so that a difference prints the sweep's
        // name instead of two whole files.
        EXPECT_TRUE(ReadFile(dir / ("kept-" + name + ".rounds")) == ReadFile(dir / (name + ".rounds")))
            << name;
    }
}

TEST_F(Merge, RefusesFilesThatAreNotTheWholeSweepOnce) {
    // Shards 2/3 of two other sweeps, either of which might pass for the part that out0 and out1
    // lack. The first differs in its seed; the second has 2 * 2 * 2 * 3 = 24 runs.
    Sweep({"--shard", "2/3", "--seed", "6"}, "seed6");
    Sweep({"--shard", "2/3", "--replications", "3"}, "three");
    const std::string out0 = File(Runs, "0"), out1 = File(Runs, "1"), out2 = File(Runs, "2");
    const std::string rounds0 = File(Rounds, "0"), rounds1 = File(Rounds, "1"), rounds2 = File(Rounds, "2");
    const std::string cutInLine = (*files_ / "cut-in-line.out").string();
    {
        // Takes off the last line end and the six characters before it, which Changed() cannot do.
        // Shard 2 has five runs, so with comment and header its last line is the seventh, as the
        // message says.
        const std::string text = ReadFile(out2);
        std::ofstream(cutInLine, std::ios::binary) << text.substr(0, text.size() - 7);
    }
    const auto dropLine = [](size_t line) {
        return [line](std::vector<std::string>& lines) { lines.erase(lines.begin() + ptrdiff_t(line)); };
    };
    // The inner function captures by value because it is called after replaceField() has returned.
    const auto replaceField = [](size_t line, size_t field, const std::string& value) {
        return [=](std::vector<std::string>& lines) {
            std::string& row = lines[line];
            size_t start = 0;
            // Each step moves to just after the next comma, so field 2 of a,b,c starts at 4. The
            // field has to exist, as a failed find() plus 1 wraps to 0. For the last field the
            // next find() gives npos, and replace() then reaches to the row's end.
            for (size_t f = 0; f < field; ++f) start = row.find(',', start) + 1;
            row.replace(start, row.find(',', start) - start, value);
        };
    };
    // The copies are made while this array is initialised, before the first merge, and all in one
    // directory, so each needs a name of its own.
    const struct {
        // In the order merge gets them: a file of another sweep is named against the first one,
        // out0 in these cases.
        std::vector<std::string> Files;
        std::string Says;  // in the one line on standard error
    } cases[] = {
        {{out0, out1}, "runs 2,5,8,11,14 missing"},
        {{rounds2, rounds0}, "runs 1,4,7,10,13 missing"},
        {{out0, out1, out1, out2}, "runs 1,4,7,10,13 twice: in both " + Q(out1) + " and " + Q(out1)},
        {{out0, out1, out2, File(Runs, "whole")}, "runs 0-15 twice"},
        {{out0, out1, File(Runs, "seed6")},
         Q(File(Runs, "seed6")) + " is from another sweep than " + Q(out0)},
        {{out0, out1, File(Runs, "three")}, "another sweep than " + Q(out0) + " (--replications \"3\", not"},
        {{out0, out1, rounds2}, Q(out0) + " is a --out file but " + Q(rounds2) + " a --rounds file"},
        {{out0, out1, cutInLine}, Q(cutInLine) + " is cut short: its last line, 7, has no line end"},
        // Whole lines lost at the end, in the middle, and within a run's rounds.
        {{out0, out1, Changed(out2, "end.out", dropLine(6))},
         "end.out\" is cut short: it ends before run 14"},
        {{out0, out1, Changed(out2, "middle.out", dropLine(3))},
         "middle.out\" lacks run 5: line 4 holds run 8"},
        {{rounds0, rounds1, Changed(rounds2, "end.rounds", [](auto& lines) { lines.pop_back(); })},
         "end.rounds\" is cut short: the rows of run 14 stop at the end of the file, before its change "
         "phase"},
        {{rounds0, rounds1, Changed(rounds2, "middle.rounds", dropLine(5))},
         "middle.rounds\", line 6: malformed row"},
        // A move phase whose rows end without a stop rule, and a change phase that never came.
        {{rounds0, rounds1,
          Changed(rounds2, "phase.rounds",
                  [](auto& lines) {
                      // Finds the first row of run 5's change phase. The row before it ends the
                      // move phase, so erasing from there to the first row of run 8, the next run
                      // of this shard, leaves a run that breaks off within its move phase.
                      const auto change = std::find_if(
                          lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with("5,change,0,"); });
                      lines.erase(change - 1, std::find_if(change, lines.end(), [](const std::string& line) {
                                      return line.starts_with("8,");
                                  }));
                  })},
         "the rows of run 5 stop at line"},
        {{out0, out1, Changed(out2, "seed.out", replaceField(2, 8, "1"))},
         "seed.out\", line 3: malformed row of run 2 (its selections, replication or seed)"},
        {{out0, out1, Changed(out2, "count.out", replaceField(4, 13, "7"))},
         "malformed row of run 8 (its group counts)"},
        {{out0, out1, Changed(out2, "stop.out", replaceField(3, 12, "round-limit"))},
         "malformed row of run 5 (its change phase)"},
        {{out0, out1, Changed(out2, "fields.out", [](auto& lines) { lines[3] += ",0"; })},
         "(its number of fields)"},
        {{out0, out1, Changed(out2, "shifted.out", replaceField(3, 15, "1,2"))},
         "(its settings beyond the panel)"},
        {{out0, out1, Changed(out2, "extra.out", [](auto& lines) { lines.push_back(lines.back()); })},
         "extra.out\", line 8: a row after the last of the file's runs"},
        {{rounds0, rounds1, Changed(rounds2, "changes.rounds", replaceField(3, 3, "x"))}, "(its changes)"},
        {{out0, out1,
          Changed(out2, "comment.out",
                  [](auto& lines) { lines[0].insert(lines[0].find(" # "), " --jobs"); })},
         "comment.out\", line 1: not the command of a sweep (--jobs needs a value"},
        {{out0, out1, Changed(out2, "header.out", replaceField(1, 0, "number"))},
         "header.out\", line 2: not the header"},
        {{out0, Changed(out2, "empty.out", [](auto& lines) { lines.clear(); })},
         "empty.out\" is not a file of"},
        {{out0, out1,
          Changed(out2, "beyond.out",
                  [](auto& lines) { lines[0].insert(lines[0].find(" # "), " --runs 2-99"); })},
         "beyond.out\", line 1: not the command of a sweep (--shard and --runs cannot be combined"},
        {{Changed(out2, "listed.out",
                  [](auto& lines) { lines[0].replace(lines[0].find("--shard 2/3"), 11, "--runs 2-99"); })},
         "listed.out\", line 1: not the command of a sweep (--runs: 16-99 not in this sweep"},
        // Files of another version are another sweep, though the options agree.
        {{out0, out1,
          Changed(out2, "version.out",
                  [](auto& lines) {
                      // Replaces all from the version to the end of the comment line and leaves
                      // the command before it as it was.
                      lines[0].replace(lines[0].find(" # groupsim="), std::string::npos, " # groupsim=0.0.1");
                  })},
         "version.out\" is from another sweep than " + Q(out0)},
        {{out0, files_->Path().string()}, "cannot read " + Q(files_->Path().string()) + ": Is a directory"},
        {{"/dev/zero"}, "cannot read \"/dev/zero\": not a regular file"},
        {{out0, out1, Changed(out2, "long.out", [](auto& lines) { lines[2] += std::string(1 << 20, '0'); })},
         "long.out\", line 3: longer than the 1048576 bytes"},
    };
    for (const auto& c : cases) {
        const fs::path merged = out_ / "merged.csv";
        std::vector<std::string> args = {"--out", merged.string()};
        args.insert(args.end(), c.Files.begin(), c.Files.end());
        const CliResult withOut = RunMerge(args);
        EXPECT_EQ(withOut.Status, 2) << c.Says;
        ASSERT_EQ(Lines(withOut.Err).size(), 1u) << withOut.Err;
        EXPECT_NE(withOut.Err.find(c.Says), std::string::npos) << withOut.Err << "should say: " << c.Says;
        // A refusal must leave neither merged.csv nor a temporary file. One out_ serves all the
        // cases, so something left by an earlier case would show here too.
        EXPECT_TRUE(out_.Files().empty()) << c.Says;

        // What is printed cannot be taken back, so even damage in the last line of the last file,
        // as in cut-in-line.out, has to be found before the first byte goes out.
        const CliResult toStdout = RunMerge(c.Files);
        EXPECT_EQ(toStdout.Status, 2);
        EXPECT_EQ(toStdout.Out, "") << c.Says;
    }
}

}  // namespace
}  // namespace groupsim::cli
