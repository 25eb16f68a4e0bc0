// An intervention on a single run: its rows in --events and the note in the comment line.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runs/files/provenance.h"
#include "runs/records/agent_events.h"
#include "runs/request/single_run.h"

namespace groupsim::runs {
namespace {

TEST(Intervention, HasARowOfItsOwnForEachAgentConvertedAndIsNoted) {
    WorldParams params;
    params.MaxRounds = 4;
    params.Vacancy = 0.3;
    std::ostringstream events;
    AgentEvents recorder(events, "");
    SingleRun run(params, 5, {.Watcher = &recorder});
    // Two finished rounds are what puts the 2 in the round field of the rows expected below.
    run.StepRound();
    run.StepRound();
    const std::vector<CellPos> cells = {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2},
                                        {3, 2}, {1, 3}, {2, 3}, {3, 3}};
    // The expected rows must be built before SetGroups, which overwrites the groups read here.
    // Empty cells and agents already in group 1 get no row. A converted agent stays where it is,
    // so its cell is written twice, as origin and as destination, and the order follows the list
    // of cells.
    std::vector<std::string> expected;
    for (const CellPos& cell : cells)
        if (const TCell was = run.CurrentWorld().Grid[cell.X][cell.Y]; was.Agent != 0 && was.Group != 1)
            expected.push_back("change,2,intervention," + std::to_string(was.Agent) + "," +
                               std::to_string(cell.X) + "," + std::to_string(cell.Y) + "," +
                               std::to_string(cell.X) + "," + std::to_string(cell.Y) + "," +
                               std::to_string(was.Group) + ",1");
    // The recorder has already written the events of the two rounds, and only what comes after
    // this offset belongs to the intervention.
    const size_t before = events.str().size();
    EXPECT_EQ(run.SetGroups(cells, 1), int(expected.size()));
    std::istringstream rows(events.str().substr(before));
    std::vector<std::string> written;
    for (std::string row; std::getline(rows, row);) written.push_back(row);
    EXPECT_EQ(written, expected);
    // Without a conversion, the comparison above would hold between two empty lists.
    EXPECT_FALSE(expected.empty());
    run.Run();
    EXPECT_EQ(run.Interventions(), 1);

    EXPECT_NE(RunComment(params, 5, run.Interventions()).find(" intervened=1"), std::string::npos);
    EXPECT_EQ(RunComment(params, 5).find("intervened"), std::string::npos);
}

}  // namespace
}  // namespace groupsim::runs
