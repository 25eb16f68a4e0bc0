// groupsim-cli --initial-world: a run that starts from a world CSV, here
// the --world-csv of a run of its own, and the files it refuses.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace groupsim::testing {
namespace {

// The rows of a world CSV (or of one world of --worlds, its first three fields left out).
std::vector<std::vector<int>> Rows(const std::vector<std::string>& lines, size_t skip = 0) {
    std::vector<std::vector<int>> rows;
    for (const std::string& line : lines) {
        std::vector<int> row;
        const std::vector<std::string> fields = Fields(line);
        // Each field from skip on must be a number, as stoi throws on other text. Callers
        // therefore remove comment and header lines first, and pass 3 for a line of --worlds.
        for (size_t i = skip; i < fields.size(); ++i) row.push_back(std::stoi(fields[i]));
        rows.push_back(row);
    }
    return rows;
}

// The worlds of a --worlds file by "phase,round", in the order written.
std::vector<std::pair<std::string, std::vector<std::vector<int>>>> Worlds(const std::string& text) {
    std::vector<std::pair<std::string, std::vector<std::vector<int>>>> worlds;
    for (const std::string& line : Lines(text)) {
        if (line.starts_with('#') || line.starts_with("phase,")) continue;
        const std::vector<std::string> fields = Fields(line);
        // The third field is the row's number within its world, counted from 1, so a 1 opens a new
        // world. The first data line must carry it, because the row is then added to
        // worlds.back(), which needs a world to exist.
        if (fields[2] == "1")
            worlds.emplace_back(fields[0] + "," + fields[1], std::vector<std::vector<int>>());
        worlds.back().second.push_back(Rows({line}, 3)[0]);
    }
    return worlds;
}

TEST(InitialWorld, StartsFromTheFileWithItsAgentsNumberedRowByRow) {
    // No second run gives --world or --vacancy: the size and the empty cells have to come from the
    // file. The cases cover a start with empty cells, a start made without --vacancy, and a search
    // with --search-dist Global in a world that is not square.
    const struct {
        std::vector<std::string> Made;  // the run whose --world-csv is the start
        std::vector<std::string> Run;
    } cases[] = {
        {{"--seed", "4", "--play-mode", "move", "--vacancy", "0.2", "--world", "40x36", "--max-rounds", "3"},
         {"--seed", "4", "--play-mode", "move change", "--threshold", "0.1", "--max-rounds", "3"}},
        {{"--seed", "8", "--condition", "4:polarized", "--max-rounds", "2"},
         {"--seed", "1", "--condition", "4:polarized", "--threshold", "0.1", "--max-rounds", "2"}},
        {{"--seed", "2", "--play-mode", "move", "--vacancy", "0.4", "--world", "35x50", "--max-rounds", "1"},
         {"--seed", "2", "--play-mode", "move change", "--search-dist", "Global", "--threshold", "0.1",
          "--max-rounds", "4"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::vector<std::string> made = c.Made;
        made.insert(made.end(), {"--world-csv", (dir / "start.csv").string()});
        ASSERT_EQ(CliRun(made, dir).Status, 0);
        const std::vector<std::vector<int>> start = Rows(Lines(ReadFile(dir / "start.csv")));

        std::vector<std::string> run = c.Run;
        run.insert(run.end(), {"--initial-world", (dir / "start.csv").string(), "--worlds",
                               (dir / "worlds.csv").string(), "--events", (dir / "events.csv").string()});
        const CliResult result = CliRun(run, dir);
        ASSERT_EQ(result.Status, 0) << result.Err;
        const auto worlds = Worlds(ReadFile(dir / "worlds.csv"));
        // With fewer than two worlds there would be a start but nothing after it.
        ASSERT_GE(worlds.size(), 2u);
        // The first world written is the state before any round, so it must equal the file cell by
        // cell.
        EXPECT_EQ(worlds[0].second, start);

        // Agent i stands at first on the i-th occupied cell, row by row.
        std::vector<std::pair<int, int>> cells;  // x, y
        // Lists the occupied cells in the order that numbers the agents, x running fastest. Zero
        // is an empty cell, and 1 is added because the events count x and y from 1. A first row
        // 0,2,1 gives (2, 1) and (3, 1), so agent 2 stands at x = 3, y = 1.
        for (size_t y = 0; y < start.size(); ++y)
            for (size_t x = 0; x < start[y].size(); ++x)
                if (start[y][x] != 0) cells.emplace_back(int(x) + 1, int(y) + 1);
        std::map<int, std::pair<int, int>> firstCell;
        for (const std::string& line : Lines(ReadFile(dir / "events.csv"))) {
            if (line.starts_with('#') || line.starts_with("phase,")) continue;
            const std::vector<std::string> f = Fields(line);
            // Field 3 is the agent and fields 4 and 5 its cell. try_emplace leaves an existing
            // entry alone, so the agent's earliest event is kept and cells it reached later are
            // ignored.
            firstCell.try_emplace(std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5]));
        }
        // The loop below would pass on an empty map, so enough agents must have events for it to
        // mean something.
        ASSERT_GT(firstCell.size(), 10u);
        for (const auto& [agent, cell] : firstCell)
            EXPECT_EQ(cell, cells[size_t(agent - 1)]) << "agent " << agent;

        // A change phase after a move phase goes on from the move phase's end.
        for (size_t i = 1; i < worlds.size(); ++i)
            if (worlds[i].first == "change,0") {
                // Reached only where a change phase follows another world. Starting at i = 1 skips
                // a run that begins with the change phase and keeps i - 1 within the list.
                EXPECT_EQ(worlds[i].second, worlds[i - 1].second);
            }
        // The comment line repeats the run with the file.
        EXPECT_NE(Lines(ReadFile(dir / "worlds.csv"))[0].find(" --initial-world "), std::string::npos);
    }
}

TEST(InitialWorld, RefusesWhatIsNoWorldOfTheModelWithOneLine) {
    // Builds a world CSV with the same text in each cell. Every row ends with a newline, the last
    // one too, so text appended to the result begins a new line.
    const auto square = [](int width, int height, const std::string& cell) {
        std::string text;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) text += cell + (x + 1 < width ? "," : "\n");
        return text;
    };
    std::string beyond = square(40, 40, "1");
    // The first match is the end of row 1, cells 39 and 40. Three characters are replaced by three
    // and the newline stays, so only the cell at x = 40, y = 1 changes.
    beyond.replace(beyond.find("1,1\n"), 3, "1,5");  // group 5 in a world of four groups
    const struct {
        std::string Text;
        std::vector<std::string> Args;
        std::string Message;
    } cases[] = {
        {beyond, {}, "holds group 5 at x = 40, y = 1, beyond the scenario's 4 groups"},
        {square(40, 40, "1") + "1,2\n", {}, "line 41 has 2 cells where line 1 has 40"},
        {square(40, 40, "a"), {}, "line 1, cell 1, \"a\", is not a whole number"},
        {square(40, 40, "-1"), {}, "is not a whole number"},
        {square(40, 40, "1.0"), {}, "is not a whole number"},
        {square(40, 40, "1") + "\n", {}, "line 41, cell 1, \"\", is not a whole number"},
        {square(34, 40, "2"), {}, "is 34 x 40, and each side must be 35..2000"},
        {square(2001, 35, "2"), {}, "is 2001 x 35, and each side must be 35..2000"},
        {square(40, 40, "1"), {"--world", "50x50"}, "the world CSV is 40 x 40, and --world gives 50x50"},
        {square(40, 40, "1"), {"--vacancy", "0.1"}, "--vacancy is given too"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // Binary mode writes the newlines exactly as given, so the line numbers in the messages
        // depend on the text alone.
        std::ofstream(dir / "world.csv", std::ios::binary) << c.Text;
        std::vector<std::string> args = {"--seed", "1", "--initial-world", (dir / "world.csv").string()};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const CliResult result = CliRun(args, dir);
        EXPECT_EQ(result.Status, 2) << c.Message;
        EXPECT_TRUE(result.Err.starts_with("groupsim-cli: --initial-world: ")) << result.Err;
        EXPECT_NE(result.Err.find(c.Message), std::string::npos) << result.Err;
        // The refusal is a single line that begins with the program and the option, and standard
        // output stays empty because no run was started.
        EXPECT_EQ(Lines(result.Err).size(), 1u) << result.Err;
        EXPECT_EQ(result.Out, "");
    }
}

}  // namespace
}  // namespace groupsim::testing
