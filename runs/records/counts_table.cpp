/*
 * Collects a row of group counts at each phase start and round end, and writes them all as CSV on
 * request. The group count of the latest record sets the width of the header and the rows.
 */
#include "runs/records/counts_table.h"

namespace groupsim::runs {

const char* PhaseName(int phase) { return phase == 1 ? "move" : "change"; }

// Counts {5, 3} with groupColumns 4 give ",5,3,,": a missing group keeps its comma, so later
// columns stay in line.
void WriteCounts(std::ostream& out, const std::vector<int>& counts, int groupColumns) {
    for (int g = 0; g < groupColumns; ++g) {
        out << ',';
        if (g < int(counts.size())) out << counts[g];
    }
}

void CountsTable::WriteRow(std::ostream& out, const Row& row, int groupColumns) {
    out << PhaseName(row.Phase) << ',' << row.Round << ',';
    if (row.Changes >= 0) out << row.Changes;
    WriteCounts(out, row.Counts, groupColumns);
    out << '\n';
}

// The -1 makes WriteRow leave the field empty, distinct from a round with 0 changes.
void CountsTable::PhaseStarted(const RunState& run, const World& world) { Record(run, world, -1); }

void CountsTable::RoundFinished(const RunState& run, const World& world) {
    Record(run, world, run.ChangeCount);
    if (run.StopFlag) phaseEnds_.push_back({run.Phase, run.Round, run.StopRules});
}

void CountsTable::Record(const RunState& run, const World& world, int changes) {
    groupCount_ = world.GroupCount;
    const auto& counts = world.GroupStats[1];
    // Groups are numbered from 1, so entry 0 is skipped and Counts[0] belongs to group 1.
    rows_.push_back({run.Phase, run.Round, changes, {counts.begin() + 1, counts.begin() + 1 + groupCount_}});
}

void CountsTable::WriteCsv(std::ostream& out, const std::string& comment) const {
    out << "# " << comment << "\nphase,round,changes";
    for (int g = 1; g <= groupCount_; ++g) out << ",group_" << g;
    out << '\n';
    for (const Row& row : rows_) WriteRow(out, row, groupCount_);
}

}  // namespace groupsim::runs
