#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "run_driver.h"

namespace groupsim::cli {

// The group counts of every round of a run, written down as the run goes.
class CountsTable : public RunObserver {
public:
    void PhaseStarted(const RunState& run, const World& world) override;
    void RoundFinished(const RunState& run, const World& world) override;

    // The CSV: a comment line naming the run, the header, then the rows.
    void WriteCsv(std::ostream& out, const std::string& comment) const;

private:
    struct Row {
        int Phase;
        int Round;
        int Changes;  // -1 for the counts taken at the phase start
        std::vector<int> Counts;
    };
    void Record(const RunState& run, const World& world, int changes);

    std::vector<Row> rows_;
    int groupCount_ = 0;
};

}  // namespace groupsim::cli
