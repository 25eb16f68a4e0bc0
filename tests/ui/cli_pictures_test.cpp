/*
 * Runs the command line program through the shell and checks the PNG pictures it writes, and how
 * it fails when it cannot write them. The fixture gives each test its own temporary directory; the
 * arguments name files there, RunCli returns the exit status and standard error, and the test then
 * reads or lists what was left behind. The first test holds the map and the chart against the
 * counts file of the same run, so it needs no stored pictures. The others run a copy of the
 * program from another place, or name a directory that does not exist.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "colours.h"
#include "pixels.h"

namespace groupsim::ui {
namespace {

namespace fs = std::filesystem;
using testing::At;
using testing::ColourCounts;
using testing::Rgb;

struct Result {
    int Status;
    std::string Stderr;
};

class CliPicturesTest : public ::testing::Test {
protected:
    CliPicturesTest() {
        // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
        std::string pattern = (fs::temp_directory_path() / "groupsim-pictures-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
    }
    ~CliPicturesTest() override { fs::remove_all(dir_); }

    // `arguments` reaches the shell as it stands, so paths in it must already be quoted, as In()
    // does; only `cli` is quoted here. Status is -1 when the command did not exit normally.
    Result RunCli(const std::string& cli, const std::string& arguments) const {
        const fs::path errors = dir_ / "stderr.txt";
        const std::string command =
            "'" + cli + "' " + arguments + " > /dev/null 2> '" + errors.string() + "'";
        const int status = std::system(command.c_str());
        std::ifstream in(errors);
        std::stringstream text;
        text << in.rdbuf();
        // Removed before returning, or Files() would list it among the program's own leftovers.
        fs::remove(errors);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
    }

    std::string In(const char* name) const { return "'" + (dir_ / name).string() + "'"; }

    // Bare names of the top level only: a program copied into bin shows up as "bin" and nothing
    // more.
    std::vector<fs::path> Files() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir_)) files.push_back(entry.path().filename());
        return files;
    }

    fs::path dir_;
};

// The last row of the counts file: its round and the count of each group.
struct LastRow {
    int Round = 0;
    std::vector<int> Counts;
};

// Passes over empty lines and those that start with '#'. A file without rows gives round 0 and no
// counts, which the caller's check of the size catches.
LastRow ReadLastRow(const fs::path& csv) {
    std::ifstream in(csv);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') last = line;
    std::stringstream fields(last);
    std::string field;
    LastRow row;
    for (int i = 0; std::getline(fields, field, ','); ++i) {
        // Field 1 is the round and fields from 3 on are the groups, from group 1 up; fields 0 and
        // 2 are not used.
        if (i == 1) row.Round = std::stoi(field);
        if (i >= 3) row.Counts.push_back(std::stoi(field));
    }
    return row;
}

TEST_F(CliPicturesTest, PicturesAgreeWithTheCountsFile) {
    const Result result = RunCli(GROUPSIM_CLI, "--seed 5 --map-png " + In("map.png") + " --chart-png " +
                                                   In("chart.png") + " --counts " + In("counts.csv"));
    ASSERT_EQ(result.Status, 0) << result.Stderr;
    EXPECT_EQ(result.Stderr, "");
    const LastRow last = ReadLastRow(dir_ / "counts.csv");
    ASSERT_EQ(last.Counts.size(), 4u);  // the default scenario's groups, all still present at the end

    const QImage map((dir_ / "map.png").c_str());
    ASSERT_EQ(map.size(), QSize(400, 400));
    // An agent paints 36 pixels, so 2500 of them leave 160000 - 90000 = 70000 black.
    std::map<QRgb, int> expected{{Rgb(clBlack), 400 * 400 - 36 * 2500}};
    for (size_t g = 1; g <= last.Counts.size(); ++g)
        if (last.Counts[g - 1] > 0) expected[Rgb(GroupColour(uint8_t(g)))] = 36 * last.Counts[g - 1];
    EXPECT_EQ(ColourCounts(map), expected);

    // Down the right edge of the last column, each group's band is as high as
    // the running sums of the final counts give, from the highest group down.
    const QImage chart((dir_ / "chart.png").c_str());
    ASSERT_EQ(chart.size(), QSize(251, 352));
    // A page holds 25 rounds: round 27 is in column 2, whose right edge is x = 26. The rows 80 to
    // 329 stop short of the axis at 330.
    const int column = (last.Round - 1) % 25 + 1;
    const auto band = ColourCounts(chart, column * 8 + 10, 80, column * 8 + 11, 330);
    int sum = 0;
    std::map<QRgb, int> heights;
    for (size_t g = last.Counts.size(); g >= 1; --g) {
        // The running sum is cut to tens, not each count: 1005 and then 1009 members give sums of
        // 1005 and 2014, so heights of 100 and 101. A band of no height gets no entry, as
        // ColourCounts would have none.
        const int top = sum / 10;
        sum += last.Counts[g - 1];
        if (sum / 10 > top) heights[Rgb(GroupColour(uint8_t(g)))] = sum / 10 - top;
    }
    EXPECT_EQ(band, heights);
}

TEST_F(CliPicturesTest, MissingLibraryFailsWithoutLeavingFiles) {
    // In a bin directory, so that the installed place looked at is inside dir_ too.
    const fs::path lonely = dir_ / "bin" / "groupsim-cli";
    fs::create_directory(lonely.parent_path());
    fs::copy_file(GROUPSIM_CLI, lonely);
    // Without pictures the library is never needed.
    EXPECT_EQ(RunCli(lonely, "--seed 1 --counts " + In("counts.csv")).Status, 0);
    // Cleared away so that the listing at the end shows only what the failing run leaves.
    fs::remove(dir_ / "counts.csv");

    const Result result =
        RunCli(lonely, "--seed 1 --map-png " + In("map.png") + " --counts " + In("counts.csv"));
    EXPECT_EQ(result.Status, 2);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix and leaves the rest of the message open.
    EXPECT_EQ(result.Stderr.rfind("groupsim-cli: --map-png: cannot load the picture library", 0), 0u)
        << result.Stderr;
    EXPECT_EQ(std::count(result.Stderr.begin(), result.Stderr.end(), '\n'), 1);
    EXPECT_EQ(Files(), std::vector<fs::path>{"bin"});
}

TEST_F(CliPicturesTest, InstalledProgramFindsTheLibraryInItsOwnDirectory) {
    const fs::path installed = dir_ / "bin" / "groupsim-cli";
    const fs::path library =
        installed.parent_path() / GROUPSIM_PICTURES_DIR / fs::path(GROUPSIM_PICTURES).filename();
    // Made before the copies, since copy_file does not create directories.
    fs::create_directories(library.parent_path());
    fs::copy_file(GROUPSIM_CLI, installed);
    fs::copy_file(GROUPSIM_PICTURES, library);

    const Result result = RunCli(installed, "--seed 1 --map-png " + In("map.png"));
    ASSERT_EQ(result.Status, 0) << result.Stderr;
    EXPECT_EQ(QImage((dir_ / "map.png").c_str()).size(), QSize(400, 400));
}

TEST_F(CliPicturesTest, UnwritablePictureFailsWithoutLeavingFiles) {
    const Result result = RunCli(
        GROUPSIM_CLI, "--seed 1 --map-png " + In("map.png") + " --chart-png " + In("missing/chart.png"));
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Stderr.rfind("groupsim-cli: --chart-png: cannot find the directory of", 0), 0u)
        << result.Stderr;
    EXPECT_EQ(std::count(result.Stderr.begin(), result.Stderr.end(), '\n'), 1);
    // The map could have been written, yet it must not stay behind when the chart fails.
    EXPECT_EQ(Files(), std::vector<fs::path>{});
}

}  // namespace
}  // namespace groupsim::ui
