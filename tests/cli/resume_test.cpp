// Sweeps that are interrupted keep what they finished, and --resume makes of
// it the files of the sweep run whole.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runs/options/usage_error.h"
#include "runs/sweeps/sweep_lines.h"
#include "tests/support/process.h"

namespace groupsim::testing {
namespace {

// Long enough to be stopped part-way, short enough to run a dozen times.
const std::vector<std::string> Sweep = {"sweep",       "--condition",    "all",         "--threshold",
                                        "0.1,0.5,2.0", "--play-mode",    "change,move", "--seed",
                                        "11",          "--replications", "4",           "--quiet"};

// The sweep run whole and the ones to be interrupted take their arguments from here, so they
// differ only in file names and jobs, and their files can be compared byte for byte.
std::vector<std::string> SweepTo(const TempDir& dir, const std::string& name, const std::string& jobs) {
    std::vector<std::string> args = Sweep;
    args.insert(args.end(), {"--out", (dir / (name + ".csv")).string(), "--rounds",
                             (dir / (name + ".rounds")).string(), "--jobs", jobs});
    return args;
}

// The file in `dir` whose name starts with `prefix`, or an empty path.
fs::path FileStarting(const TempDir& dir, const std::string& prefix) {
    // Unfinished files end in a suffix that can't be known beforehand, so they are found by the
    // part before it. The prefix includes ".csv", which keeps the file of the rounds from
    // matching.
    for (const fs::path& file : dir.Files())
        if (file.filename().string().starts_with(prefix)) return file;
    // Normal while a sweep is still starting; callers test for empty() before they read the file.
    return {};
}

// Counts newlines, so a last line that is still being written doesn't count until it is complete.
size_t LineCount(const fs::path& file) {
    const std::string text = ReadFile(file);
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// The uninterrupted sweep runs once for the suite, and each test compares its resumed files with
// that one result. Tests only read from whole_; one that wrote there would change what the others
// expect.
class Resume : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        whole_ = std::make_unique<TempDir>();
        // Two jobs here, while the interrupted sweeps use one or two: the files have to be the
        // same for either number.
        ASSERT_EQ(CliRun(SweepTo(*whole_, "whole", "2"), *whole_).Status, 0);
    }
    static void TearDownTestSuite() { whole_.reset(); }

    static std::string Whole(const std::string& extension) {
        return ReadFile(*whole_ / ("whole" + extension));
    }

    // A pointer, so that the directory is made in SetUpTestSuite and given up in
    // TearDownTestSuite, not during static initialization and at program exit.
    static std::unique_ptr<TempDir> whole_;
};

std::unique_ptr<TempDir> Resume::whole_;

// Stopped by a signal once its --out file holds `rows` lines (3: its comment,
// header and first row), with one thread or two, then resumed: the files of
// the sweep run whole.
TEST_F(Resume, InterruptedSweepsResumeToTheWholeSweepsFiles) {
    SKIP_UNDER_EMULATION();
    // Counts the comment and header too: 7 conditions x 3 thresholds x 2 play modes x 4
    // replications are 168 runs, so 170 lines, and half of it stops a sweep at 85 lines, or 83
    // rows.
    const size_t rowsOfAll = LineCount(*whole_ / "whole.csv");
    for (const int signal : {SIGINT, SIGTERM, SIGKILL})
        for (const std::string jobs : {"1", "2"})
            for (const size_t rows : {size_t(3), size_t(6), rowsOfAll / 2}) {
                SCOPED_TRACE(std::string(strsignal(signal)) + ", --jobs " + jobs + ", " +
                             std::to_string(rows) + " lines");
                TempDir dir;
                const int null = open("/dev/null", O_WRONLY);
                const pid_t child = Spawn(SweepTo(dir, "r", jobs), dir, null);
                // The child has its own copy of the descriptor; without this close, each of the 18
                // turns would leave one open in the test.
                close(null);
                // Bounds the wait in case the file never appears or never grows to the wanted
                // length. The signal is sent all the same, and the checks below decide what came
                // of it.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (std::chrono::steady_clock::now() < deadline) {
                    const fs::path temporary = FileStarting(dir, "r.csv.tmp-");
                    if (!temporary.empty() && LineCount(temporary) >= rows) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                // The child hasn't been waited for yet, so its process id can't have passed to
                // another process, even if it has already ended.
                kill(child, signal);
                const int status = WaitFor(child);
                if (WIFEXITED(status)) continue;  // it finished first: nothing to resume
                // SIGINT and SIGTERM, too, must end the process as signals, although it first puts
                // its file in order and prints a message. An exit with a status of its own would
                // count as finished above.
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
                const std::string err = ReadFile(dir / ".stderr");

                // After SIGINT or SIGTERM the sweep can still give its file the .partial name.
                // SIGKILL can't be caught, so there the file stays under its temporary name, and
                // there is no message to check.
                fs::path kept = dir / "r.csv.partial";
                if (signal == SIGKILL) {
                    kept = FileStarting(dir, "r.csv.tmp-");
                } else {
                    EXPECT_EQ(Lines(err).size(), 1u) << err;
                    EXPECT_NE(err.find(" runs are done and kept in \"" + kept.string() +
                                       "\"; finish them with: groupsim-cli sweep --resume "),
                              std::string::npos)
                        << err;
                }
                if (kept.empty() || !fs::exists(kept)) {
                    // Recorded without ending the test, so the other signals, jobs and lengths are
                    // still tried.
                    ADD_FAILURE() << "nothing kept: " << err;
                    continue;
                }
                // Only --jobs is given, which changes no row; the sweep's other options come from
                // the kept file.
                const CliResult resumed = CliRun({"sweep", "--resume", kept.string(), "--jobs", jobs}, dir);
                ASSERT_EQ(resumed.Status, 0) << resumed.Err;
                EXPECT_TRUE(ReadFile(dir / "r.csv") == Whole(".csv"));
                EXPECT_TRUE(ReadFile(dir / "r.rounds") == Whole(".rounds"));
                // The two are r.csv and r.rounds. Files() has to pass over .stdout and .stderr,
                // which CliRun writes to the same directory.
                EXPECT_EQ(dir.Files().size(), 2u) << "the unfinished files stay after resuming";
            }
}

// A sweep whose disk fills keeps the rows it wrote. The disk is a small tmpfs
// in a mount namespace of the test's own, which needs root.
TEST_F(Resume, AFullDiskKeepsTheFinishedRows) {
    SKIP_UNDER_EMULATION();
    if (geteuid() != 0 || std::system("command -v unshare >/dev/null") != 0)
        GTEST_SKIP() << "needs root and unshare to mount a small file system";
    TempDir dir;
    std::string sweep = CliCommand();
    for (const std::string& arg : Sweep) sweep += " " + ShellQuoted(arg);
    // Room for the rows of some runs only; whatever was kept is copied out before the mount goes.
    const std::string script =
        "mount -t tmpfs -o size=40k tmpfs small && cd small && " + sweep +
        " --out r.csv --rounds r.rounds 2>../.stderr; status=$?; cp r.* .. 2>/dev/null; "
        "exit $status";
    // The mount exists only in the namespace that unshare makes and goes when its shell ends. The
    // script therefore copies the files up into dir, and it saves $? first because cp would
    // overwrite it. Messages go to ../.stderr, outside the full disk, where they can still be
    // written. The script's exit hands the sweep's status on to the outer shell.
    const std::string command =
        "cd " + ShellQuoted(dir.Path()) + " && mkdir small && unshare -m sh -c " + ShellQuoted(script);
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    const std::string err = ReadFile(dir / ".stderr");
    EXPECT_NE(err.find("No space left on device; "), std::string::npos) << err;
    EXPECT_NE(err.find(" runs are done and kept in \"r.csv.partial\""), std::string::npos) << err;
    ASSERT_TRUE(fs::exists(dir / "r.csv.partial"));
    // Comment and header are two lines, so a third means at least one row.
    EXPECT_GT(LineCount(dir / "r.csv.partial"), 2u) << "no finished row kept";

    // The sweep ran in small with relative names, and its files now lie one directory up. Run in
    // dir, the resumed sweep makes r.csv and r.rounds there.
    const CliResult resumed = CliRun({"sweep", "--resume", "r.csv.partial"}, dir, "", dir.Path());
    ASSERT_EQ(resumed.Status, 0) << resumed.Err;
    EXPECT_TRUE(ReadFile(dir / "r.csv") == Whole(".csv"));
    EXPECT_TRUE(ReadFile(dir / "r.rounds") == Whole(".rounds"));
}

// What is not an unfinished file of this sweep, as it was written, is refused with the reason.
TEST_F(Resume, EditedOrForeignFilesAreRefused) {
    TempDir dir;
    const auto lines = Lines(Whole(".csv"));
    // Writes an edited copy of the whole sweep's first 12 lines: comment, header and the rows of
    // runs 0 to 9. Run n is on line n + 2, counted from 0. Returns the path, ready for --resume.
    const auto partial = [&](const std::string& name,
                             const std::function<void(std::vector<std::string>&)>& edit) {
        std::vector<std::string> kept(lines.begin(), lines.begin() + 12);
        edit(kept);
        std::ofstream out(dir / name, std::ios::binary);
        for (const std::string& line : kept) out << line << '\n';
        return (dir / name).string();
    };
    const auto replace = [](size_t line, const std::string& from, const std::string& to) {
        // The edit is called after replace has returned, so it has to hold copies of the
        // arguments; references to them would dangle. The text in from must occur on the line, or
        // std::string::replace throws out_of_range.
        return [=](std::vector<std::string>& kept) {
            kept[line].replace(kept[line].find(from), from.size(), to);
        };
    };
    // One more agent in group 1 of the row on `line`.
    const auto addAgent = [](size_t line) {
        return [=](std::vector<std::string>& kept) {
            std::string& row = kept[line];
            size_t start = 0;
            // Each step moves past one more comma. After 13 of them start is at field 13, counted
            // from 0, which is the count of group 1.
            for (int field = 0; field < 13; ++field) start = row.find(',', start) + 1;
            const size_t end = row.find(',', start);
            row.replace(start, end - start, std::to_string(std::stoi(row.substr(start, end - start)) + 1));
        };
    };
    std::ofstream(dir / "s.toml") << "shares = [50, 50]\ndistance = [[0, 1], [1, 0]]\n";
    // A complete sweep written straight to a name ending in .partial. Nothing is wrong with it
    // until s.toml is rewritten below with other shares, so only the changed scenario can be the
    // reason for refusing it.
    ASSERT_EQ(CliRun({"sweep", "--scenario", "s.toml", "--seed", "2", "--out", "scenario.csv.partial"}, dir,
                     "", dir.Path())
                  .Status,
              0);
    std::ofstream(dir / "s.toml") << "shares = [40, 60]\ndistance = [[0, 1], [1, 0]]\n";
    const struct {
        std::string File;
        std::string Says;
    } cases[] = {
        {partial("counts.csv.partial", addAgent(5)), "malformed row of run 3 (its group counts)"},
        {partial("gap.csv.partial", [](auto& kept) { kept.erase(kept.begin() + 6); }), "lacks run 4"},
        {partial("seed.csv.partial", replace(0, "--seed 11", "--seed 12")), "malformed row of run 0"},
        {partial("version.csv.partial", replace(0, "# groupsim=", "# groupsim=9")),
         "was written by groupsim 9"},
        {partial("header.csv.partial", replace(1, "run,", "number,")), "not the header"},
        {(dir / "scenario.csv.partial").string(), "scenario.csv.partial\" has changed since the sweep began"},
        {partial("plain.csv", [](auto&) {}), "is not FILE.partial or FILE.tmp-XXXXXX"},
        {(*whole_ / "whole.rounds").string(), "is a --rounds file"},
        {partial("other.csv.partial", [](auto& kept) { kept[0] = "# something else"; }),
         "is not a file of groupsim-cli sweep"},
    };
    for (const auto& c : cases) {
        const CliResult result = CliRun({"sweep", "--resume", c.File}, dir, "", dir.Path());
        EXPECT_EQ(result.Status, 2) << c.File;
        EXPECT_NE(result.Err.find(c.Says), std::string::npos) << result.Err << "should say: " << c.Says;
        EXPECT_EQ(Lines(result.Err).size(), 1u) << result.Err;
        // stem() drops the last extension, so counts.csv.partial gives counts.csv, the file that
        // resuming would have finished. A refusal must not create it.
        EXPECT_FALSE(fs::exists(dir / fs::path(c.File).stem())) << c.File;
    }
    // There is no x.partial, so this message shows that the extra option is refused before the
    // file is looked for.
    const CliResult withOptions = CliRun({"sweep", "--resume", "x.partial", "--seed", "3"}, dir);
    EXPECT_EQ(withOptions.Err,
              "groupsim-cli: --resume takes the sweep from its file; give no --seed with it\n");
}

// groupsim-cli with `args` in `dir`, killed when it takes longer than a
// minute: a reader that blocks fails the test instead of holding it.
CliResult CliRunWithin(const std::vector<std::string>& args, const TempDir& dir) {
    const int out = open((dir / ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t child = Spawn(args, dir, out, [&] { chdir(dir.Path().c_str()); });
    close(out);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            WaitFor(child);
            return {-1, "", "timed out"};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir / ".stdout"),
            ReadFile(dir / ".stderr")};
}

// A row of a sweep's file as its fields; the rows of these sweeps hold no quoted field.
std::vector<std::string> Fields(const std::string& row) {
    std::vector<std::string> fields;
    std::stringstream in(row);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    if (row.ends_with(',')) fields.emplace_back();
    return fields;
}

std::string Joined(const std::vector<std::string>& fields) {
    std::string row;
    for (const std::string& field : fields) row += (row.empty() ? "" : ",") + field;
    return row;
}

// Kept rows that the sweep cannot have written are refused though each is
// well formed: measures out of their range or at odds with the counts or the
// world, counts moved between groups, rounds that end otherwise than the row.
TEST_F(Resume, RowsAtOddsWithTheirCountsOrRoundsAreRefused) {
    const auto runLines = Lines(Whole(".csv")), roundLines = Lines(Whole(".rounds"));
    const std::vector<std::string> header = Fields(runLines[1]);
    const auto column = [&](const std::string& name) {
        return size_t(std::find(header.begin(), header.end(), name) - header.begin());
    };
    // The first 16 runs: 0-11 of the change phase alone, 12-15 of the move phase alone.
    const size_t kept = 16;
    const auto roundsEnd = std::find_if(roundLines.begin(), roundLines.end(),
                                        [&](const std::string& line) { return line.starts_with("16,"); });
    using Edit = std::function<void(std::vector<std::string>&)>;
    const auto set = [&](const std::string& name, const std::string& value) -> Edit {
        return [=](std::vector<std::string>& fields) { fields[column(name)] = value; };
    };
    // One agent of group 2 counted in group 1, in a row whose group columns start at `first`.
    const auto moved = [](size_t first) -> Edit {
        return [=](std::vector<std::string>& fields) {
            fields[first] = std::to_string(std::stoi(fields[first]) + 1);
            fields[first + 1] = std::to_string(std::stoi(fields[first + 1]) - 1);
        };
    };
    const std::vector<std::string> run6 = Fields(runLines[2 + 6]);
    ASSERT_EQ(run6[column("play_mode")], "change");
    ASSERT_NE(run6[column("group_2")], "0");
    ASSERT_NE(run6[column("like_share")], "1.000000");
    const std::string laterEnd = std::to_string(std::stoi(run6[column("change_rounds")]) + 1);
    const struct {
        std::string Name;
        std::string RunRow;  // the run whose row, or its rounds' row, is edited
        Edit OfRun;
        std::string RoundRow;  // "13,move,1," and the like: the start of the round row edited
        Edit OfRound;
        std::string Says;
    } cases[] = {
        {"honest", "", nullptr, "", nullptr, ""},
        {"like share near 1", "6", set("like_share", "0.999999"), "", nullptr, "(its spatial measures)"},
        {"like share beside the interface", "6", set("like_share", "0.123000"), "", nullptr,
         "(its spatial measures)"},
        {"interface near 0", "6", set("interface", "0.000001"), "", nullptr, "(its spatial measures)"},
        {"interface above 1", "6", set("interface", "1.000001"), "", nullptr, "(its spatial measures)"},
        {"one cluster", "6", set("clusters_1", "1"), "", nullptr, "(its spatial measures)"},
        {"largest cluster", "6", set("largest_1", "90000"), "", nullptr, "(its spatial measures)"},
        {"counts moved", "6", moved(column("group_1")), "", nullptr,
         "\"r.rounds.partial\" is not the --rounds file of \"r.csv.partial\": the rows of run 6 do not agree "
         "with its rounds (its final group counts)"},
        {"rounds", "6", set("change_rounds", laterEnd), "", nullptr, "(how its change phase ended)"},
        {"moved in a move phase", "", nullptr, "13,move,1,", moved(4),
         "\"r.rounds.partial\", line 192: malformed row of run 13 (its group counts against the last "
         "round's)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        std::vector<std::string> runs(runLines.begin(), runLines.begin() + 2 + kept);
        std::vector<std::string> rounds(roundLines.begin(), roundsEnd);
        if (c.OfRun) {
            std::vector<std::string> fields = Fields(runs[2 + std::stoul(c.RunRow)]);
            c.OfRun(fields);
            runs[2 + std::stoul(c.RunRow)] = Joined(fields);
        }
        if (c.OfRound) {
            const auto line = std::find_if(rounds.begin(), rounds.end(), [&](const std::string& row) {
                return row.starts_with(c.RoundRow);
            });
            ASSERT_NE(line, rounds.end());
            std::vector<std::string> fields = Fields(*line);
            c.OfRound(fields);
            *line = Joined(fields);
        }
        for (const auto& [name, lines] :
             {std::pair{"r.csv.partial", runs}, std::pair{"r.rounds.partial", rounds}}) {
            std::ofstream out(dir / name, std::ios::binary);
            for (const std::string& line : lines) out << line << '\n';
        }
        const CliResult result =
            CliRun({"sweep", "--resume", "r.csv.partial", "--quiet"}, dir, "", dir.Path());
        if (c.Says.empty()) {
            ASSERT_EQ(result.Status, 0) << result.Err;
            EXPECT_TRUE(ReadFile(dir / "r.csv") == Whole(".csv"));
            EXPECT_TRUE(ReadFile(dir / "r.rounds") == Whole(".rounds"));
            continue;
        }
        EXPECT_EQ(result.Status, 2);
        EXPECT_NE(result.Err.find(c.Says), std::string::npos) << result.Err << "should say: " << c.Says;
        EXPECT_EQ(Lines(result.Err).size(), 1u) << result.Err;
        EXPECT_FALSE(fs::exists(dir / "r.csv"));
    }
}

// The files of a sweep are read only where they are regular files: a FIFO
// without a writer, or a device, would hold the reader forever.
TEST(SweepFileInputs, OnlyRegularFilesAreRead) {
    SKIP_UNDER_EMULATION();
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo.csv.partial").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.csv.partial");
    const struct {
        std::vector<std::string> Args;
        std::string Says;
    } cases[] = {
        {{"sweep", "--resume", "fifo.csv.partial"}, "cannot read \"fifo.csv.partial\": not a regular file"},
        {{"sweep", "--resume", "/dev/zero", "--out", "z.csv"},
         "cannot read \"/dev/zero\": not a regular file"},
        {{"sweep", "--resume", "folder.csv.partial"}, "cannot read \"folder.csv.partial\": Is a directory"},
        {{"merge", "fifo.csv.partial"}, "cannot read \"fifo.csv.partial\": not a regular file"},
        {{"merge", "--out", "m.csv", "fifo.csv.partial"},
         "cannot read \"fifo.csv.partial\": not a regular file"},
        {{"merge", "--missing", "/dev/zero"}, "cannot read \"/dev/zero\": not a regular file"},
    };
    for (const auto& c : cases) {
        const CliResult result = CliRunWithin(c.Args, dir);
        EXPECT_EQ(result.Status, 2) << c.Args[2] << result.Err;
        EXPECT_EQ(result.Err, "groupsim-cli: " + c.Says + "\n");
        EXPECT_EQ(result.Out, "");
    }
    EXPECT_EQ(dir.Files().size(), 2u) << "no file written";
}

// A plan of a million thresholds, whose text makes a first line of 11 MB:
// what its sweep writes, --resume and merge read back.
TEST(BigPlans, FilesOfAPlanAsLongAsAllowedAreReadBack) {
    TempDir dir;
    {
        std::ofstream plan(dir / "plan.csv");
        plan << "threshold\n";
        for (int row = 1; row <= 1000000; ++row)
            plan << "0." << std::setw(7) << std::setfill('0') << row << '\n';
    }
    const std::vector<std::string> sweep = {"sweep",  "--plan", "plan.csv", "--world", "35x35",
                                            "--seed", "4",      "--runs",   "0-2",     "--quiet"};
    std::vector<std::string> whole = sweep;
    whole.insert(whole.end(), {"--out", "whole.csv", "--rounds", "whole.rounds"});
    ASSERT_EQ(CliRun(whole, dir, "", dir.Path()).Status, 0);
    const std::string runs = ReadFile(dir / "whole.csv"), rounds = ReadFile(dir / "whole.rounds");
    ASSERT_GT(runs.find('\n'), size_t(8) << 20);

    // The first run kept, of both files.
    std::ofstream(dir / "r.csv.partial") << runs.substr(0, runs.find("\n1,") + 1);
    std::ofstream(dir / "r.rounds.partial") << rounds.substr(0, rounds.find("\n1,") + 1);
    const CliResult resumed = CliRun({"sweep", "--resume", "r.csv.partial", "--quiet"}, dir, "", dir.Path());
    ASSERT_EQ(resumed.Status, 0) << resumed.Err;
    EXPECT_TRUE(ReadFile(dir / "r.csv") == runs);
    EXPECT_TRUE(ReadFile(dir / "r.rounds") == rounds);
    for (const char* file : {"whole.csv", "whole.rounds"}) {
        const CliResult missing = CliRun({"merge", "--missing", file}, dir, "", dir.Path());
        EXPECT_EQ(missing.Status, 0) << missing.Err;
        EXPECT_EQ(missing.Out, "3-999999\n") << file;
    }
}

// A first line longer than the readers take is refused before the sweep starts.
TEST(BigPlans, APlanTooLongForTheFirstLineIsRefusedUpFront) {
    runs::SweepOptions options = runs::DefaultSweepOptions();
    // Each control byte takes four in the line, escaped for a shell.
    options.Design = runs::SweepDesign{
        "plan.csv", std::string(runs::LongestSweepComment / 4 + 1, '\x01'), std::string(64, '0'), {}, {}, {}};
    try {
        runs::SweepCommentLine(options, 1, "1.0");
        ADD_FAILURE() << "not refused";
    } catch (const runs::UsageError& error) {
        EXPECT_NE(
            std::string(error.what()).find("bytes, more than the 134217728 its files' first line may hold"),
            std::string::npos)
            << error.what();
    }
    options.Design->Text.resize(1000);
    EXPECT_LT(runs::SweepCommentLine(options, 1, "1.0").size(), 5000u);
}

}  // namespace
}  // namespace groupsim::testing
