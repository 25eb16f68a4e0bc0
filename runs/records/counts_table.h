#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "model/run_events.h"

namespace groupsim::runs {

// The group counts of every round of a run, and how each phase ended,
// written down as the run goes.
class CountsTable : public RunEvents {
public:
    struct Row {
        int Phase;    // 1: move, 2: change
        int Round;    // 0: the counts taken at the phase start
        int Changes;  // -1 on round 0
        std::vector<int> Counts;
    };
    struct PhaseEnd {
        int Phase;
        int Rounds;
        uint8_t StopRules;
    };

    void PhaseStarted(const RunState& run, const World& world) override;
    void RoundFinished(const RunState& run, const World& world) override;

    const std::vector<Row>& Rows() const { return rows_; }
    const std::vector<PhaseEnd>& PhaseEnds() const { return phaseEnds_; }

    // The CSV of a single run: a comment line naming the run, the header, then the rows.
    void WriteCsv(std::ostream& out, const std::string& comment) const;

    // phase,round,changes,group_1,...,group_N and the line's end; counts of
    // groups the run did not have are left empty.
    static void WriteRow(std::ostream& out, const Row& row, int groupColumns);

private:
    void Record(const RunState& run, const World& world, int changes);

    std::vector<Row> rows_;
    std::vector<PhaseEnd> phaseEnds_;
    int groupCount_ = 0;
};

const char* PhaseName(int phase);

// ,count_1,...,count_N, empty fields past the counts given.
void WriteCounts(std::ostream& out, const std::vector<int>& counts, int groupColumns);

}  // namespace groupsim::runs
