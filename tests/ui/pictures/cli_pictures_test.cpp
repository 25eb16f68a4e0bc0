/*
 * Runs the groupsim-cli program through the shell and checks the map and chart PNGs and the GIF
 * animations it writes against the counts and world CSV files of the same run. The fixture gives
 * each test a temporary directory: RunCli runs a command and captures its output, the CSV readers
 * give the expected numbers, and MapDifference, ColourCounts and FirstDifference compare them with
 * the pixels. Refusals are checked by exit status 2, the start of the message and the files left
 * in the directory. Runs in one test share that directory and may reuse file names, so a picture
 * has to be read before the next run replaces it. One test does without the fixture: it loads the
 * picture library with dlopen and calls its entry points directly.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "include/groupsim_pictures.h"
#include "tests/support/decoded_gif.h"
#include "tests/support/pixels.h"
#include "ui/drawing/colours.h"
#include "ui/drawing/evolution_chart.h"
#include "ui/drawing/side_by_side.h"

namespace groupsim::ui {
namespace {

namespace fs = std::filesystem;
using testing::At;
using testing::ColourCounts;
using testing::Decode;
using testing::DecodedGif;
using testing::FirstDifference;
using testing::Rgb;

// What one command left behind: its exit status, or -1 when it did not exit normally, and all it
// wrote to each stream.
struct Result {
    int Status;
    std::string Stdout;
    std::string Stderr;
};

// Gives the file's bytes unchanged, so PNG and GIF files can be compared or decoded from the
// string. A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// GoogleTest builds a new fixture object for each test, so tests do not see each other's files;
// the cases looped over inside one test do.
class CliPicturesTest : public ::testing::Test {
protected:
    CliPicturesTest() {
        // mkdtemp writes the unique name over the six X's in place, so the pattern has to be a
        // writable string, not a literal.
        std::string pattern = (fs::temp_directory_path() / "groupsim-pictures-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
    }
    ~CliPicturesTest() override { fs::remove_all(dir_); }

    // The program's path is quoted, but the arguments go to the shell as they stand: it splits
    // them at spaces, so a value with a space, such as 'move change', needs its own quotes.
    Result RunCli(const std::string& cli, const std::string& arguments) const {
        const fs::path output = dir_ / "stdout.txt";
        const fs::path errors = dir_ / "stderr.txt";
        const std::string command =
            "'" + cli + "' " + arguments + " > '" + output.string() + "' 2> '" + errors.string() + "'";
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not an exit code: on Linux an exit with 2 comes back
        // as 512, which WEXITSTATUS turns into 2. The -1 can match neither the 0 nor the 2 that
        // the tests expect.
        Result result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(output), ReadFile(errors)};
        // The captures lie in dir_ too, so they go before the return; otherwise Files() would list
        // them among the files the command left.
        fs::remove(output);
        fs::remove(errors);
        return result;
    }

    // The path in single quotes, for use in a command line. Code that opens the file itself uses
    // dir_ / name, since the quotes would become part of the name.
    std::string In(const char* name) const { return "'" + (dir_ / name).string() + "'"; }

    // Names in the top level of dir_, without descending into subdirectories. The order of a
    // directory listing is unspecified, so the result suits comparison with an empty or one-name
    // list, as the tests do; a longer list would need sorting first.
    std::vector<fs::path> Files() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir_)) files.push_back(entry.path().filename());
        return files;
    }

    // Each command line (with --counts beside it) is refused with a line
    // that starts with its message, and writes no file.
    void ExpectRefused(std::span<const std::pair<std::string, std::string>> cases) const {
        // The directory must be empty before the first case, as each case ends by expecting no
        // files at all. The counts file asked for beside the bad option shows that a refusal
        // leaves no other output behind either.
        for (const auto& [arguments, message] : cases) {
            SCOPED_TRACE(arguments);
            const Result result = RunCli(GROUPSIM_CLI, arguments + " --counts " + In("counts.csv"));
            EXPECT_EQ(result.Status, 2);
            // rfind from position 0 can match only at the very start, so this is a prefix test: a
            // case may give just the beginning of a long message.
            EXPECT_EQ(result.Stderr.rfind("groupsim-cli: " + message, 0), 0u) << result.Stderr;
            // One newline in all means that the message is a single line with no usage text after
            // it.
            EXPECT_EQ(std::count(result.Stderr.begin(), result.Stderr.end(), '\n'), 1);
            EXPECT_EQ(Files(), std::vector<fs::path>{});
        }
    }

    fs::path dir_;
};

// The last row of the counts file: its round and the count of each group.
struct LastRow {
    int Round = 0;
    std::vector<int> Counts;
};

// Keeps the last line that is neither blank nor a # comment. The file needs at least one data row:
// with none, the header would be taken for it and std::stoi would throw on its words.
LastRow ReadLastRow(const fs::path& csv) {
    std::ifstream in(csv);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') last = line;
    std::stringstream fields(last);
    std::string field;
    LastRow row;
    // Field 1 is the round and fields from 3 on are the counts; 0 and 2 are passed over. A row
    // "1,7,a,10,20" gives Round 7 and Counts {10, 20}, so group g is at Counts[g - 1].
    for (int i = 0; std::getline(fields, field, ','); ++i) {
        if (i == 1) row.Round = std::stoi(field);
        if (i >= 3) row.Counts.push_back(std::stoi(field));
    }
    return row;
}

// The phases and rounds of a counts file: a row for round 0 at each phase's start, one for each round.
struct PhasesAndRounds {
    int Phases = 0;
    int Rounds = 0;
};

// Tells the rows apart by their second field alone, after skipping two lines whatever they hold.
PhasesAndRounds CountPhasesAndRounds(const fs::path& csv) {
    std::ifstream in(csv);
    PhasesAndRounds counted;
    std::string line;
    std::getline(in, line);  // the comment
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        const size_t comma = line.find(',');
        // Compares the three characters from the first comma on: "2,0,..." has ",0," and counts as
        // a phase start, while "2,10,..." has ",10" and counts as a round. The closing comma keeps
        // a longer field that begins with 0 from matching.
        ++(line.compare(comma, 3, ",0,") == 0 ? counted.Phases : counted.Rounds);
    }
    return counted;
}

// The groups of a --world-csv file, row by row: Groups[y - 1][x - 1] holds cell (x, y).
std::vector<std::vector<int>> ReadWorldCsv(const fs::path& csv) {
    // The file is read as bare numbers from its first line: a header or comment would make
    // std::stoi throw.
    std::ifstream in(csv);
    std::vector<std::vector<int>> groups;
    std::string line, field;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        groups.emplace_back();
        while (std::getline(fields, field, ',')) groups.back().push_back(std::stoi(field));
    }
    return groups;
}

// Both keys are indexed by the cell's value as the world CSV gives it, with entry 0 for the value
// 0 and group g at entry g. They hold no alpha, so the comparisons add 0xFF000000 to match the
// opaque pixels read from a picture.
const std::vector<uint32_t> PanelKey = GROUPSIM_GROUP_COLOURS_RGB;
const std::vector<uint32_t> ClearKey = GROUPSIM_CLEAR_GROUP_COLOURS_RGB;

// Empty when the map at `cellPixels` pixels a cell, from (left, top) in the
// picture, shows the world: each pixel of a cell in its group's colour as the
// key in groupsim_pictures.h gives it, but for a black ring round a cell of
// five pixels a side or more.
std::string MapDifference(const QImage& picture, int left, int cellPixels,
                          const std::vector<std::vector<int>>& world, int top = 0,
                          const std::vector<uint32_t>& key = PanelKey) {
    // A cell of 8 pixels a side has a ring of 28 pixels round 6 x 6 coloured ones; a cell of 3 is
    // coloured whole.
    const bool ringed = cellPixels >= 5;
    // Looks at the world's own rectangle and nothing outside it, so a picture that is too large
    // would pass; callers check the size or the margin themselves. The world must have at least
    // one row, as world[0] gives the width.
    for (int y = 0; y < int(world.size()) * cellPixels; ++y)
        for (int x = 0; x < int(world[0].size()) * cellPixels; ++x) {
            // Division finds the cell and the remainder the place in it: at 8 pixels a cell, x =
            // 17 is in the cell with index 2, one pixel in, so inside the ring; x = 16 is on the
            // ring.
            const int inX = x % cellPixels, inY = y % cellPixels;
            const bool ring =
                ringed && (inX == 0 || inY == 0 || inX == cellPixels - 1 || inY == cellPixels - 1);
            const QRgb expected =
                0xFF000000u | (ring ? GROUPSIM_RING_RGB : key[size_t(world[y / cellPixels][x / cellPixels])]);
            // Stops at the first wrong pixel, going row by row, and names it from the map's
            // corner; the cell is counted from 1, as the world's coordinates are.
            if (At(picture, left + x, top + y) != expected)
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") of cell (" +
                       std::to_string(x / cellPixels + 1) + ", " + std::to_string(y / cellPixels + 1) + ")";
        }
    return "";
}

// Map and world CSV come from one command, so both show the same final world. Each case writes
// over the files of the one before.
TEST_F(CliPicturesTest, MapAtCellPixelsShowsTheWorldCsvWholeAtThatScale) {
    const struct {
        std::string Run;
        int CellPixels;
        int Width, Height;
    } cases[] = {
        {"--seed 4 --world 60x40 --vacancy 0.1 --max-rounds 3", 1, 60, 40},
        {"--seed 4 --world 60x40 --vacancy 0.1 --max-rounds 3", 3, 60, 40},
        {"--seed 4 --world 60x40 --vacancy 0.1 --max-rounds 3", 8, 60, 40},
        // The panel's map would sample this world to 400 x 400 pixels.
        {"--seed 6 --world 450x420 --vacancy 0.05 --max-rounds 1", 1, 450, 420},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Run + " at " + std::to_string(c.CellPixels));
        const Result result =
            RunCli(GROUPSIM_CLI, c.Run + " --cell-pixels " + std::to_string(c.CellPixels) + " --map-png " +
                                     In("map.png") + " --world-csv " + In("world.csv"));
        ASSERT_EQ(result.Status, 0) << result.Stderr;
        const QImage map((dir_ / "map.png").c_str());
        // The picture has to be the scaled world and nothing more: 60 x 40 cells at 8 pixels make
        // 480 x 320, with no margin and no fixed box.
        ASSERT_EQ(map.size(), QSize(c.Width * c.CellPixels, c.Height * c.CellPixels));
        EXPECT_EQ(MapDifference(map, 0, c.CellPixels, ReadWorldCsv(dir_ / "world.csv")), "");
    }
}

// The panel's map box in either palette: the world centred in cells of 400
// div its longer side pixels, the pixels it leaves all in the margin's grey.
TEST_F(CliPicturesTest, PanelMapIsTheWorldCentredInTheMarginInThePaletteAsked) {
    // Worked for the 60 x 45 world: 400 / 60 gives 6 pixels a cell, so the world covers 360 x 270,
    // which leaves (400 - 360) / 2 = 20 at the left and (400 - 270) / 2 = 65 at the top. Turning
    // the world to 45 x 60 swaps the two.
    const struct {
        std::string Run;
        int CellPixels;
        int Left, Top;
        const std::vector<uint32_t>& Key;
    } cases[] = {
        {"--seed 3 --vacancy 0.1 --palette clear", 8, 0, 0, ClearKey},
        {"--seed 4 --world 150x150 --vacancy 0.1 --max-rounds 3 --palette clear", 2, 50, 50, ClearKey},
        {"--seed 4 --world 150x150 --vacancy 0.1 --max-rounds 3 --palette panel", 2, 50, 50, PanelKey},
        {"--seed 4 --world 60x45 --vacancy 0.1 --max-rounds 3", 6, 20, 65, PanelKey},
        {"--seed 4 --world 45x60 --vacancy 0.1 --max-rounds 3 --palette clear", 6, 65, 20, ClearKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Run);
        const Result result =
            RunCli(GROUPSIM_CLI, c.Run + " --map-png " + In("map.png") + " --world-csv " + In("world.csv"));
        ASSERT_EQ(result.Status, 0) << result.Stderr;
        const QImage map((dir_ / "map.png").c_str());
        ASSERT_EQ(map.size(), QSize(400, 400));
        const std::vector<std::vector<int>> world = ReadWorldCsv(dir_ / "world.csv");
        EXPECT_EQ(MapDifference(map, c.Left, c.CellPixels, world, c.Top, c.Key), "");
        // This rectangle splits the picture in two: MapDifference has checked the pixels inside
        // it, and the loop below checks those outside.
        const QRect shown(c.Left, c.Top, int(world[0].size()) * c.CellPixels,
                          int(world.size()) * c.CellPixels);
        int margin = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                if (!shown.contains(x, y)) {
                    ASSERT_EQ(At(map, x, y), 0xFF000000u | GROUPSIM_MARGIN_RGB) << x << ", " << y;
                    ++margin;
                }
        // Holds only if the rectangle lies wholly within the picture. For the 60 x 45 world the
        // margin is 160000 - 360 * 270 = 62800 pixels; a rectangle that stuck out would leave
        // more.
        EXPECT_EQ(margin, 400 * 400 - shown.width() * shown.height());
    }
}

// The clear palette colours the map, the chart and every frame of the
// animation; the run is the same, and its last frame is still the two pictures.
TEST_F(CliPicturesTest, ClearPaletteColoursEveryPictureOfTheSameRun) {
    const std::string run = "--seed 3 --world 60x40 --vacancy 0.1 --play-mode 'move change' --max-rounds 4";
    const std::string pictures = " --map-png " + In("map.png") + " --chart-png " + In("chart.png");
    const Result panel = RunCli(GROUPSIM_CLI, run + pictures);
    ASSERT_EQ(panel.Status, 0) << panel.Stderr;
    // Read now, because the second run writes its own chart.png over this one.
    const QImage panelChart((dir_ / "chart.png").c_str());
    const Result clear =
        RunCli(GROUPSIM_CLI, run + " --palette clear --animation " + In("run.gif") + pictures);
    ASSERT_EQ(clear.Status, 0) << clear.Stderr;
    // Equal output shows that neither the palette nor the animation changes the course of the run.
    EXPECT_EQ(clear.Stdout, panel.Stdout);

    // The chart's bands take the clear colours, each where the panel's was.
    const QImage clearChart((dir_ / "chart.png").c_str());
    ASSERT_EQ(clearChart.size(), panelChart.size());
    // Maps the panel's colour of groups 1 to 4 to the clear one. A colour not in the map must be
    // the same in both charts, so the test also fails if the palette alters anything but the
    // bands.
    std::map<QRgb, QRgb> recoloured;
    for (size_t g = 1; g <= 4; ++g) recoloured[0xFF000000u | PanelKey[g]] = 0xFF000000u | ClearKey[g];
    for (int y = 0; y < panelChart.height(); ++y)
        for (int x = 0; x < panelChart.width(); ++x) {
            const auto band = recoloured.find(At(panelChart, x, y));
            ASSERT_EQ(At(clearChart, x, y), band == recoloured.end() ? At(panelChart, x, y) : band->second)
                << x << ", " << y;
        }

    const DecodedGif decoded = Decode(ReadFile(dir_ / "run.gif"));
    // The two phases of 'move change' give one starting frame each, so a third frame means that a
    // round was drawn as well.
    ASSERT_GT(decoded.Frames.size(), 2u);
    const QImage map((dir_ / "map.png").c_str());
    EXPECT_EQ(FirstDifference(decoded.Frames.back(), SideBySide(map, clearChart)), "");
    // The first frame, the world as placed, is in the clear colours too.
    EXPECT_TRUE(ColourCounts(decoded.Frames.front(), 0, 0, 400, 400).contains(0xFF000000u | ClearKey[0]));
    // The first 400 x 400 pixels of a frame are its map. With a vacancy of 0.1 the starting world
    // has cells of value 0, hence the colour looked for above; group 1 in the panel's colour would
    // mean that the palette came too late for the first frame.
    EXPECT_FALSE(ColourCounts(decoded.Frames.front(), 0, 0, 400, 400).contains(0xFF000000u | PanelKey[1]));
}

TEST_F(CliPicturesTest, BadPaletteFailsWithOneLineAndNoFile) {
    // Palette names are case sensitive, so "Clear" is refused. In the last case the counts file
    // that ExpectRefused adds does not count as a picture, so the option has nothing to colour.
    const std::pair<std::string, std::string> cases[] = {
        {"--palette grey --map-png " + In("map.png"), "--palette: \"grey\" is not a palette: panel or clear"},
        {"--palette Clear --animation " + In("run.gif"), "--palette: \"Clear\" is not a palette"},
        {"--palette clear", "--palette needs --map-png, --chart-png or --animation, whose colours it sets"},
    };
    ExpectRefused(cases);
}

TEST_F(CliPicturesTest, EightPixelsACellOnThePanelsWorldIsTheDefaultMap) {
    const std::string run = "--seed 5 --vacancy 0.1 --max-rounds 4 --map-png ";
    ASSERT_EQ(RunCli(GROUPSIM_CLI, run + In("default.png")).Status, 0);
    const Result scaled = RunCli(GROUPSIM_CLI, run + In("scaled.png") + " --cell-pixels 8");
    ASSERT_EQ(scaled.Status, 0) << scaled.Stderr;
    // The files are compared byte for byte. The default world is 50 cells a side, so 8 pixels a
    // cell give the same 400 x 400 picture by either route.
    EXPECT_EQ(ReadFile(dir_ / "scaled.png"), ReadFile(dir_ / "default.png"));
}

// Every frame has the scaled map beside the chart at its own size; the
// last is the pictures the run leaves, whose map is the world's.
TEST_F(CliPicturesTest, AnimationAtCellPixelsHasTheScaledMapInEveryFrame) {
    const Result result =
        RunCli(GROUPSIM_CLI,
               "--seed 3 --world 60x40 --vacancy 0.1 --play-mode 'move change' --max-rounds 4 "
               "--cell-pixels 3 --animation " +
                   In("run.gif") + " --map-png " + In("map.png") + " --chart-png " + In("chart.png") +
                   " --world-csv " + In("world.csv") + " --counts " + In("counts.csv"));
    ASSERT_EQ(result.Status, 0) << result.Stderr;
    const DecodedGif decoded = Decode(ReadFile(dir_ / "run.gif"));
    const PhasesAndRounds counted = CountPhasesAndRounds(dir_ / "counts.csv");
    // One move phase and one change phase. Each adds a starting frame to the frames of the rounds,
    // which gives the sum expected below.
    ASSERT_EQ(counted.Phases, 2);
    ASSERT_EQ(decoded.Frames.size(), size_t(counted.Phases + counted.Rounds));
    const QImage chart((dir_ / "chart.png").c_str());
    // The map is 180 x 120 here, so the chart sets the height: beside a chart of 251 x 352 each
    // frame is 431 x 352.
    for (const QImage& frame : decoded.Frames)
        ASSERT_EQ(frame.size(), QSize(60 * 3 + chart.width(), std::max(40 * 3, chart.height())));
    // The map starts at the frame's top left corner, so it is checked there with the same rule as
    // a map file; the chart to its right is left to the comparison that follows.
    EXPECT_EQ(MapDifference(decoded.Frames.back(), 0, 3, ReadWorldCsv(dir_ / "world.csv")), "");
    EXPECT_EQ(FirstDifference(decoded.Frames.back(), SideBySide(QImage((dir_ / "map.png").c_str()), chart)),
              "");
}

// A program built before the map had a scale, or before the pictures had a
// palette, calls the entry points of its day, which draw the panel's map as
// the current ones do at scale 0 in the panel's palette.
TEST(PictureLibraryVersions, EarlierEntryPointsDrawThePanelsMap) {
    // RTLD_NOW makes an unresolved function fail here, not at some later call, and RTLD_LOCAL
    // keeps the library's names out of the global lookup, so the functions have to be fetched by
    // name as an outside program would.
    void* library = dlopen(GROUPSIM_PICTURES, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // Uses EXPECT_NE because the ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    const auto symbol = [library](const char* name) {
        void* function = dlsym(library, name);
        EXPECT_NE(function, nullptr) << name;
        return function;
    };
    // Row by row, four cells to a row: the second row is 1, 1, 0, 0.
    const std::vector<int32_t> cells = {1, 2, 0, 2, 1, 1, 0, 0, 2, 2, 1, 2};  // 4 x 3
    const GroupsimChartColumn column{1, {0, 4, 4}, {0, 3, 5}};
    std::string v2Map, v3Map, v4Map, scaledMap;
    // The context pointer is the address of the string, which must outlive the draw call. The
    // callback appends, so the picture may arrive in any number of pieces. It captures nothing,
    // which is what lets it become a plain C function pointer.
    const auto sink = [](std::string& bytes) {
        return GroupsimPngSink{[](void* context, const char* data, size_t size) {
                                   static_cast<std::string*>(context)->append(data, size);
                               },
                               &bytes};
    };
    // Each version has its own struct, filled by position: V3 adds the scale after the sinks of
    // V2, and the current one adds the palette after that. The second sink is null in all three,
    // so just the map is collected.
    const GroupsimPictureRequestV2 v2{4, 3, 8, 2, cells.data(), &column, 1, sink(v2Map), {nullptr, nullptr}};
    const GroupsimPictureRequestV3 v3{4, 3, 8, 2, cells.data(), &column, 1, sink(v3Map), {nullptr, nullptr},
                                      0};
    // Not const, unlike the two before it, as it is used again below with another scale and sink.
    GroupsimPictureRequest v4{
        4, 3, 8, 2, cells.data(), &column, 1, sink(v4Map), {nullptr, nullptr}, 0, GroupsimPanelPalette};
    std::array<char, 256> error{};
    // decltype takes the signature from the header without using the function, so the cast fits
    // the declared type while the call goes to the address found in the loaded library.
    ASSERT_EQ(reinterpret_cast<decltype(&groupsim_draw_pictures_v2)>(symbol("groupsim_draw_pictures_v2"))(
                  &v2, error.data(), error.size()),
              0)
        << error.data();
    ASSERT_EQ(reinterpret_cast<decltype(&groupsim_draw_pictures_v3)>(symbol("groupsim_draw_pictures_v3"))(
                  &v3, error.data(), error.size()),
              0)
        << error.data();
    const auto draw = reinterpret_cast<GroupsimDrawPictures>(symbol(GROUPSIM_PICTURES_ENTRY));
    ASSERT_EQ(draw(&v4, error.data(), error.size()), 0) << error.data();
    v4.CellPixels = 2;
    // Needs a fresh string: the sink appends, so the scaled map would otherwise land behind the
    // first one in v4Map and spoil the comparisons.
    v4.Map = sink(scaledMap);
    ASSERT_EQ(draw(&v4, error.data(), error.size()), 0) << error.data();
    EXPECT_EQ(v2Map, v4Map);
    EXPECT_EQ(v3Map, v4Map);
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(v4Map)).size(), QSize(400, 400));
    // Scale 2 gives just the 4 x 3 world at 8 x 6 pixels, while scale 0 gave the panel's 400 x 400
    // box.
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(scaledMap)).size(), QSize(8, 6));

    // The animations of both openings, of one phase.
    const auto animate = [&](const std::function<GroupsimAnimation*(GroupsimByteSink)>& open) {
        std::string bytes;
        GroupsimAnimation* animation = open({[](void* context, const char* data, size_t size) {
                                                 static_cast<std::string*>(context)->append(data, size);
                                                 return 0;
                                             },
                                             &bytes});
        EXPECT_NE(animation, nullptr);
        const GroupsimWorldState world{4, 3, 8, 2, cells.data()};
        EXPECT_EQ(reinterpret_cast<GroupsimAnimationPhase>(symbol(GROUPSIM_ANIMATION_PHASE))(
                      animation, &world, error.data(), error.size()),
                  0);
        EXPECT_EQ(reinterpret_cast<GroupsimAnimationFinish>(symbol(GROUPSIM_ANIMATION_FINISH))(
                      animation, error.data(), error.size()),
                  0);
        reinterpret_cast<GroupsimAnimationClose>(symbol(GROUPSIM_ANIMATION_CLOSE))(animation);
        return bytes;
    };
    const auto openV1 =
        reinterpret_cast<decltype(&groupsim_animation_open_v1)>(symbol("groupsim_animation_open_v1"));
    const auto open = reinterpret_cast<GroupsimAnimationOpen>(symbol(GROUPSIM_ANIMATION_OPEN));
    const std::string v1Gif =
        animate([&](GroupsimByteSink bytes) { return openV1(100, bytes, error.data(), error.size()); });
    // The first version has no scale argument; the current one is given the panel's, and the two
    // files must come out equal to the byte.
    const std::string v2Gif = animate([&](GroupsimByteSink bytes) {
        return open(100, GroupsimPanelCellPixels, bytes, error.data(), error.size());
    });
    EXPECT_EQ(v1Gif, v2Gif);
    EXPECT_EQ(Decode(v2Gif).Frames.at(0).width(), 400 + ProcessBoxSize.width());
}

TEST_F(CliPicturesTest, BadCellPixelsFailWithOneLineAndNoFile) {
    // The limit is on pixels in all, not on either side: 64 x 64 cells at 64 pixels make 4096 x
    // 4096 = 16777216, just allowed, and one more column makes 4160 x 4096 = 17039360, refused.
    // The scale 64 itself is in range, so that case can fail only on the area.
    const std::pair<std::string, std::string> cases[] = {
        {"--cell-pixels 0 --map-png " + In("map.png"),
         "--cell-pixels: \"0\" is not a whole number of pixels in 1..64"},
        {"--cell-pixels 65 --animation " + In("run.gif"), "--cell-pixels: \"65\" is not a whole number"},
        {"--cell-pixels 2x --map-png " + In("map.png"), "--cell-pixels: \"2x\" is not a whole number"},
        {"--cell-pixels 4 --chart-png " + In("chart.png"),
         "--cell-pixels needs --map-png or --animation, whose map it scales"},
        {"--world 2000x2000 --cell-pixels 3 --map-png " + In("map.png"),
         "--cell-pixels: 3 pixels a cell make the map of the 2000 x 2000 world 6000 x 6000 pixels, more than "
         "the 16777216 a map may hold"},
        {"--cell-pixels 64 --world 65x64 --animation " + In("run.gif"),
         "--cell-pixels: 64 pixels a cell make the map of the 65 x 64 world 4160 x 4096 pixels"},
    };
    ExpectRefused(cases);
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
    // The 2500 cells have 36 coloured pixels each, which leaves 160000 - 90000 = 70000 black ones
    // for the rings. This run has no vacancy, so no cell adds to them.
    std::map<QRgb, int> expected{{Rgb(clBlack), 400 * 400 - 36 * 2500}};
    // A group with no cells gets no entry, because ColourCounts lists colours found in the picture
    // and the two maps must match entry for entry.
    for (size_t g = 1; g <= last.Counts.size(); ++g)
        if (last.Counts[g - 1] > 0) expected[Rgb(GroupColour(uint8_t(g)))] = 36 * last.Counts[g - 1];
    EXPECT_EQ(ColourCounts(map), expected);

    // Down the right edge of the last column, each group's band is as high as
    // the running sums of the final counts give, from the highest group down.
    const QImage chart((dir_ / "chart.png").c_str());
    ASSERT_EQ(chart.size(), QSize(251, 352));
    // A page of the chart holds 25 columns of 8 pixels: round 25 falls in column 25, and round 26
    // starts again in column 1. The strip read next is one pixel wide and 250 high, one pixel for
    // ten of the 2500 cells.
    const int column = (last.Round - 1) % 25 + 1;
    const auto band = ColourCounts(chart, column * 8 + 10, 80, column * 8 + 11, 330);
    int sum = 0;
    std::map<QRgb, int> heights;
    // Rounds the running sums, not the single counts, so the bands always fill the strip without
    // gaps. With 1005 cells in group 4 and 509 in group 3 the sums 1005 and 1514 end at 100 and
    // 151: group 3 is 51 pixels high, although 509 / 10 is 50. A group whose cells do not carry
    // the sum past another ten has no band.
    for (size_t g = last.Counts.size(); g >= 1; --g) {
        const int top = sum / 10;
        sum += last.Counts[g - 1];
        if (sum / 10 > top) heights[Rgb(GroupColour(uint8_t(g)))] = sum / 10 - top;
    }
    EXPECT_EQ(band, heights);
}

TEST_F(CliPicturesTest, AnimationShowsEachPhaseStartAndRoundEndAndEndsOnThePictures) {
    // DelayUnits are the hundredths of a second in which a GIF stores its delays: 70 milliseconds
    // are 7 units, and without the option the 20 units stand for 200 milliseconds.
    const struct {
        std::string Run;
        std::string Delay;
        int Phases;
        int DelayUnits;
    } cases[] = {
        {"--seed 5", "", 1, 20},
        {"--seed 3 --world 60x40 --vacancy 0.1 --play-mode 'move change' --max-rounds 5", "--frame-delay 70",
         2, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Run);
        // The same run without pictures, as the measure for the standard output of the run that
        // draws them.
        const Result plain = RunCli(GROUPSIM_CLI, c.Run);
        const Result result = RunCli(GROUPSIM_CLI, c.Run + " " + c.Delay + " --animation " + In("run.gif") +
                                                       " --map-png " + In("map.png") + " --chart-png " +
                                                       In("chart.png") + " --counts " + In("counts.csv"));
        ASSERT_EQ(plain.Status, 0) << plain.Stderr;
        ASSERT_EQ(result.Status, 0) << result.Stderr;
        EXPECT_EQ(result.Stderr, "");
        EXPECT_EQ(result.Stdout, plain.Stdout);  // the run itself is the same

        const PhasesAndRounds counted = CountPhasesAndRounds(dir_ / "counts.csv");
        EXPECT_EQ(counted.Phases, c.Phases);
        const DecodedGif decoded = Decode(ReadFile(dir_ / "run.gif"));
        ASSERT_EQ(decoded.Frames.size(), size_t(counted.Phases + counted.Rounds));
        const QImage pictures =
            SideBySide(QImage((dir_ / "map.png").c_str()), QImage((dir_ / "chart.png").c_str()));
        EXPECT_EQ(FirstDifference(decoded.Frames.back(), pictures), "");
        EXPECT_EQ(decoded.DelayUnits, std::vector<int>(decoded.Frames.size(), c.DelayUnits));
        // A loop count of 0 is how a GIF asks to be repeated without end.
        EXPECT_EQ(decoded.LoopCount, 0);
    }
}

TEST_F(CliPicturesTest, BadAnimationOptionsFailWithOneLineAndNoFile) {
    // This run's animation outgrows the output's 64 KiB buffer, so a full
    // disk fails a frame's write during the run, not only the final flush.
    const std::string bigRun = "--seed 2 --world 200x200 --max-rounds 3";
    // Shows first that this run succeeds on a normal file and is larger than the buffer, so that
    // its failure on /dev/full below comes from the device.
    ASSERT_EQ(RunCli(GROUPSIM_CLI, bigRun + " --animation " + In("big.gif")).Status, 0);
    ASSERT_GT(fs::file_size(dir_ / "big.gif"), 65536u);
    // ExpectRefused expects an empty directory, so this file has to go first.
    fs::remove(dir_ / "big.gif");

    // The upper limit of the delay is 65535 * 10, the largest number of hundredths that a GIF's
    // 16-bit delay field can hold, in milliseconds. /dev/full can be opened, but writes to it fail
    // for lack of space.
    const std::pair<std::string, std::string> cases[] = {
        {"--frame-delay 0 --animation " + In("run.gif"),
         "--frame-delay: \"0\" is not a whole number of milliseconds in 10..655350 that is a multiple of 10"},
        {"--frame-delay x --animation " + In("run.gif"), "--frame-delay: \"x\" is not a whole number"},
        {"--frame-delay 200", "--frame-delay needs --animation"},
        {"--animation " + In("missing/run.gif"), "--animation: cannot find the directory of"},
        {bigRun + " --animation /dev/full",
         "--animation: cannot write \"/dev/full\": No space left on device"},
    };
    ExpectRefused(cases);
}

TEST_F(CliPicturesTest, MissingLibraryFailsWithoutLeavingFiles) {
    // In a bin directory, so that the installed place looked at is inside dir_ too.
    const fs::path lonely = dir_ / "bin" / "groupsim-cli";
    fs::create_directory(lonely.parent_path());
    // copy_file carries the permissions over too, so the copy can be run.
    fs::copy_file(GROUPSIM_CLI, lonely);
    // Without pictures the library is never needed.
    EXPECT_EQ(RunCli(lonely, "--seed 1 --counts " + In("counts.csv")).Status, 0);
    // Removed so that the listings below show what the failing runs leave and nothing else.
    fs::remove(dir_ / "counts.csv");

    const Result result =
        RunCli(lonely, "--seed 1 --map-png " + In("map.png") + " --counts " + In("counts.csv"));
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Stderr.rfind("groupsim-cli: --map-png: cannot load the picture library", 0), 0u)
        << result.Stderr;
    EXPECT_EQ(std::count(result.Stderr.begin(), result.Stderr.end(), '\n'), 1);
    // Just the directory made above: the counts file, which this run could have written without
    // the library, must not be left either.
    EXPECT_EQ(Files(), std::vector<fs::path>{"bin"});

    // The animation needs the library as well, and its message must name its own option.
    const Result animation = RunCli(lonely, "--seed 1 --animation " + In("run.gif"));
    EXPECT_EQ(animation.Status, 2);
    EXPECT_EQ(animation.Stderr.rfind("groupsim-cli: --animation: cannot load the picture library", 0), 0u)
        << animation.Stderr;
    EXPECT_EQ(Files(), std::vector<fs::path>{"bin"});
}

TEST_F(CliPicturesTest, InstalledProgramFindsTheLibraryInItsOwnDirectory) {
    const fs::path installed = dir_ / "bin" / "groupsim-cli";
    // GROUPSIM_PICTURES_DIR is taken from the program's directory, and the library keeps its file
    // name. Program and library are both copied into dir_, at the places they have to each other
    // once installed.
    const fs::path library =
        installed.parent_path() / GROUPSIM_PICTURES_DIR / fs::path(GROUPSIM_PICTURES).filename();
    fs::create_directories(library.parent_path());
    fs::copy_file(GROUPSIM_CLI, installed);
    fs::copy_file(GROUPSIM_PICTURES, library);

    const Result result = RunCli(installed, "--seed 1 --map-png " + In("map.png"));
    ASSERT_EQ(result.Status, 0) << result.Stderr;
    EXPECT_EQ(QImage((dir_ / "map.png").c_str()).size(), QSize(400, 400));
}

TEST_F(CliPicturesTest, UnwritablePictureFailsWithoutLeavingFiles) {
    // The map alone could be written, but the chart's directory does not exist. The run must fail
    // as a whole, naming the option at fault and leaving no map.png behind.
    const Result result = RunCli(
        GROUPSIM_CLI, "--seed 1 --map-png " + In("map.png") + " --chart-png " + In("missing/chart.png"));
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Stderr.rfind("groupsim-cli: --chart-png: cannot find the directory of", 0), 0u)
        << result.Stderr;
    EXPECT_EQ(std::count(result.Stderr.begin(), result.Stderr.end(), '\n'), 1);
    EXPECT_EQ(Files(), std::vector<fs::path>{});
}

}  // namespace
}  // namespace groupsim::ui
