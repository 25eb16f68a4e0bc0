/*
 * Turns a grid of group numbers into CSV text and back, and checks a world so read against a run's
 * parameters. ReadWorldCsv fetches the text, ParseWorldCsv splits it into numbers in file order,
 * and InitialWorldOfRows checks the sides and rearranges the rows into the grid's column-by-column
 * storage. Text and in-memory arrays thus meet the same size rules. CheckOwnWorld needs the
 * finished parameters, because the size, the vacancy and the scenario's group count can come from
 * other options.
 */
#include "runs/records/world_csv.h"

#include <charconv>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/scenario.h"
#include "runs/files/input_file.h"
#include "runs/files/sha256.h"
#include "runs/options/model_options.h"
#include "runs/options/quoted.h"
#include "runs/options/usage_error.h"

namespace groupsim::runs {

void WriteWorldCsv(std::ostream& out, const GroupGrid& grid) {
    std::string line;
    for (int y = 1; y <= grid.Height; ++y) {
        line.clear();
        for (int x = 1; x <= grid.Width; ++x) {
            // A 32-bit number takes at most 11 characters, as -2147483648 does, so to_chars has
            // room. It writes no terminating zero, hence the append up to `end`.
            char number[12];
            const auto end = std::to_chars(number, number + sizeof number, grid.At(x, y)).ptr;
            if (x > 1) line += ',';
            line.append(number, end);
        }
        line += '\n';
        out << line;
    }
}

InitialWorld ParseWorldCsv(std::string_view text, const std::string& path) {
    const auto fail = [&path](const std::string& what) {
        throw std::runtime_error(Quoted(path) + " is not a world CSV: " + what);
    };
    std::vector<int32_t> rows;  // row after row, as the file holds them
    int width = 0, height = 0;
    size_t at = 0;
    // A newline ends a line but does not start another, so the last line counts the same with or
    // without one. Empty text leaves 0 x 0, which InitialWorldOfRows refuses.
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        ++height;
        int cells = 0;
        // The test is <= so that a trailing comma yields one more, empty cell: "1,2," has fields
        // at 0, 2 and 4, while "1,2" stops after 2 because `field` becomes 4, past its size of 3.
        for (size_t field = 0; field <= line.size();) {
            size_t comma = line.find(',', field);
            if (comma == std::string_view::npos) comma = line.size();
            const std::string cell(line.substr(field, comma - field));
            // A negative result means the cell was refused, as 0 is the least value allowed.
            // Whether the scenario has such a group is left to CheckOwnWorld.
            const int group = ParseWholeNumber(cell, 0, 1000000);
            if (group < 0)
                fail("line " + std::to_string(height) + ", cell " + std::to_string(cells + 1) + ", " +
                     Quoted(cell) + ", is not a whole number");
            rows.push_back(group);
            ++cells;
            field = comma + 1;
        }
        if (height == 1) width = cells;
        if (cells != width)
            fail("line " + std::to_string(height) + " has " + std::to_string(cells) +
                 " cells where line 1 has " + std::to_string(width));
        at = end + 1;
    }
    InitialWorld world;
    // InitialWorldOfRows knows no path, so its message is thrown again through `fail`, which puts
    // the file's name in front.
    try {
        world = InitialWorldOfRows(width, height, rows);
    } catch (const std::runtime_error& error) {
        fail(error.what());
    }
    world.Path = path;
    // The hash covers the text as read, not the numbers: adding a final newline gives the same
    // world but another hash.
    world.Sha256 = Sha256Hex(text);
    return world;
}

InitialWorld InitialWorldOfRows(int width, int height, std::span<const int32_t> rows) {
    // Checked before the sides are multiplied, so the casts to size_t below never see a negative
    // side.
    if (width < MinWorldSide || width > MaxWorldSide || height < MinWorldSide || height > MaxWorldSide)
        throw std::runtime_error("the world is " + std::to_string(width) + " x " + std::to_string(height) +
                                 ", and each side must be " + std::to_string(MinWorldSide) + ".." +
                                 std::to_string(MaxWorldSide));
    if (rows.size() != size_t(width) * size_t(height))
        throw std::runtime_error("the world of " + std::to_string(width) + " x " + std::to_string(height) +
                                 " cells is given " + std::to_string(rows.size()) + " groups");
    InitialWorld world{.Path = {}, .Sha256 = {}, .Groups = {.Width = width, .Height = height, .Groups = {}}};
    world.Groups.Groups.resize(rows.size());
    for (int y = 1; y <= height; ++y)
        for (int x = 1; x <= width; ++x) {
            const int32_t group = rows[size_t(y - 1) * size_t(width) + size_t(x - 1)];
            if (group < 0)
                throw std::runtime_error("the cell x = " + std::to_string(x) + ", y = " + std::to_string(y) +
                                         " holds " + std::to_string(group) + ", not a group or 0");
            // The input runs along rows and the grid along columns. In a world 40 wide and 50
            // high, the cell x = 3, y = 2 is read from 1 * 40 + 2 = 42 and stored at 2 * 50 + 1 =
            // 101.
            world.Groups.Groups[size_t(x - 1) * size_t(height) + size_t(y - 1)] = group;
        }
    return world;
}

InitialWorld ReadWorldCsv(const std::string& path) {
    // The largest world's cells, at most two digits and a comma each, with room to spare.
    constexpr size_t Limit = size_t(MaxWorldSide) * MaxWorldSide * 4;
    std::string text;
    try {
        text = ReadRegularFile(path, Limit);
    } catch (const InputFileError& error) {
        throw std::runtime_error("cannot read " + Quoted(path) + ": " + error.what());
    }
    if (text.size() > Limit) throw std::runtime_error(Quoted(path) + " is too large for a world CSV");
    return ParseWorldCsv(text, path);
}

void CheckOwnWorld(const WorldParams& params) {
    const InitialWorld* world = params.OwnWorld;
    if (!world) return;
    const GroupGrid& groups = world->Groups;
    const auto fail = [](const std::string& what) { throw UsageError("--initial-world: " + what); };
    // Taking in an initial world also copies its size into the parameters, so a difference here
    // means that the size was set again afterwards.
    if (params.Width != groups.Width || params.Height != groups.Height)
        fail("the world CSV is " + std::to_string(groups.Width) + " x " + std::to_string(groups.Height) +
             ", and --world gives " + std::to_string(params.Width) + "x" + std::to_string(params.Height) +
             ": the file gives the world's size");
    // Compared exactly: a vacancy of 0 passes even if it was given outright.
    if (params.Vacancy != 0.0) fail("--vacancy is given too, and the file gives the empty cells");
    const int most = SelectedScenario(params).GroupCount;
    for (int y = 1; y <= groups.Height; ++y)
        for (int x = 1; x <= groups.Width; ++x)
            if (groups.At(x, y) > most)
                fail(Quoted(world->Path) + " holds group " + std::to_string(groups.At(x, y)) +
                     " at x = " + std::to_string(x) + ", y = " + std::to_string(y) +
                     ", beyond the scenario's " + std::to_string(most) + " groups");
}

}  // namespace groupsim::runs
