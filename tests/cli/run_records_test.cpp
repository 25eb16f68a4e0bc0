// What a single run writes as it goes: every agent's decision (--events) and
// the world between rounds (--worlds).

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/process.h"

namespace groupsim::testing {
namespace {

using Grid = std::vector<std::vector<int>>;

// The worlds of a --worlds file in the order written, by their "phase,round".
std::vector<std::pair<std::string, Grid>> ReadWorlds(const std::string& text) {
    std::vector<std::pair<std::string, Grid>> worlds;
    for (const std::string& line : Lines(text)) {
        if (line.starts_with('#') || line.starts_with("phase,")) continue;
        const std::vector<std::string> fields = Fields(line);
        const std::string key = fields[0] + "," + fields[1];
        // A world starts where phase or round changes, and also at row number 1, which keeps two
        // worlds apart that follow each other under the same key.
        if (worlds.empty() || worlds.back().first != key || fields[2] == "1")
            worlds.emplace_back(key, Grid());
        std::vector<int> row;
        // The cells follow phase, round and row number. Rows are appended as they come, so a grid
        // is right only if the file lists them from row 1 downwards.
        for (size_t x = 3; x < fields.size(); ++x) row.push_back(std::stoi(fields[x]));
        worlds.back().second.push_back(row);
    }
    return worlds;
}

// Each agent's decision, replayed onto the world at its phase's start, gives
// every world written later; the rounds written are those asked for.
TEST(RunRecords, EventsReplayedOntoTheStartingWorldGiveEveryLaterWorld) {
    const struct {
        std::vector<std::string> Args;
        int Every;
    } cases[] = {
        {{"--seed", "5", "--play-mode", "move change", "--vacancy", "0.1", "--world", "60x40"}, 1},
        {{"--seed", "2", "--condition", "4:polarized", "--threshold", "0.1"}, 3},
        {{"--seed", "9", "--play-mode", "move", "--vacancy", "0.3", "--world", "40x35", "--search-dist",
          "Global"},
         2},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::vector<std::string> args = c.Args;
        args.insert(args.end(),
                    {"--events", (dir / "events.csv").string(), "--worlds", (dir / "worlds.csv").string(),
                     "--world-every", std::to_string(c.Every), "--counts", (dir / "counts.csv").string()});
        const CliResult result = CliRun(args, dir);
        ASSERT_EQ(result.Status, 0) << result.Err;
        const std::vector<std::string> events = Lines(ReadFile(dir / "events.csv"));
        ASSERT_TRUE(events[0].starts_with("# groupsim-cli "));
        ASSERT_EQ(events[1],
                  "phase,round,position,agent,x_before,y_before,x_after,y_after,group_before,group_after");
        const auto worlds = ReadWorlds(ReadFile(dir / "worlds.csv"));
        ASSERT_FALSE(worlds.empty());

        // The rounds written: 0, every c.Every-th, and the last of each phase.
        std::map<std::string, int> lastRound;
        for (const std::string& row : Lines(ReadFile(dir / "counts.csv")))
            if (!row.starts_with('#') && !row.starts_with("phase,")) {
                const auto fields = Fields(row);
                // Later rows overwrite earlier ones, which leaves the last round of each phase.
                lastRound[fields[0]] = std::stoi(fields[1]);
            }
        for (const auto& [key, grid] : worlds) {
            const std::string phase = key.substr(0, key.find(','));
            const int round = std::stoi(key.substr(key.find(',') + 1));
            // With every third round asked for and a phase that ends at round 7, worlds of rounds
            // 0, 3, 6 and 7 may be there; one of round 5 fails.
            EXPECT_TRUE(round % c.Every == 0 || round == lastRound[phase]) << key;
        }

        Grid world = worlds.front().second;
        size_t next = 2;
        std::string phaseBefore = worlds.front().first.substr(0, worlds.front().first.find(','));
        for (size_t w = 1; w < worlds.size(); ++w) {
            const std::string& key = worlds[w].first;
            const std::string phase = key.substr(0, key.find(','));
            const int round = std::stoi(key.substr(key.find(',') + 1));
            for (; next < events.size(); ++next) {
                const auto e = Fields(events[next]);
                // Within the world's phase, a decision waits if its round is after the world's:
                // for a world of round 6 those of round 6 still apply, and the first of round 7
                // stops the loop. From another phase, what is left of the phase before is applied
                // first, and anything else belongs to a phase still to come. The world that opens
                // a second phase must thus equal the first phase's end.
                const bool later = e[0] == phase ? std::stoi(e[1]) > round : e[0] != phaseBefore;
                if (later) break;
                const int xBefore = std::stoi(e[4]), yBefore = std::stoi(e[5]);
                const int xAfter = std::stoi(e[6]), yAfter = std::stoi(e[7]);
                // Positions in the file count from 1, indices from 0. The replayed cell must hold
                // the group the agent had before its decision, so a wrong position or a skipped
                // decision shows up at the event itself, not only at the next world.
                ASSERT_EQ(world[yBefore - 1][xBefore - 1], std::stoi(e[8])) << events[next];
                // 0 is an empty cell, which only a move leaves behind. An agent that stays has its
                // group written over in place.
                if (xBefore != xAfter || yBefore != yAfter) world[yBefore - 1][xBefore - 1] = 0;
                world[yAfter - 1][xAfter - 1] = std::stoi(e[9]);
            }
            // Set only once the decisions up to this world are applied; set earlier, the rest of
            // the old phase would be taken for a phase to come and never be replayed.
            phaseBefore = phase;
            EXPECT_EQ(world, worlds[w].second) << key;
        }
        // No decision may be left after the last world, so the end of the run must have been
        // written too.
        EXPECT_EQ(next, events.size());
    }
}

TEST(RunRecords, WorldEveryNeedsWorlds) {
    TempDir dir;
    for (const auto& [args, says] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--world-every", "2"}, "--world-every needs --worlds, whose rounds it picks"},
             {{"--worlds", "w.csv", "--world-every", "0"},
              "--world-every: \"0\" is not a whole number of rounds"},
             {{"--events", ""}, "--events needs a file name"},
         }) {
        const CliResult result = CliRun(args, dir);
        EXPECT_EQ(result.Status, 2);
        // A position of 0 means the message starts with this text; what follows it is left open.
        EXPECT_EQ(result.Err.find("groupsim-cli: " + says), 0u) << result.Err;
    }
}

}  // namespace
}  // namespace groupsim::testing
