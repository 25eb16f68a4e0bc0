/*
 * Measures the world's spatial pattern at each phase start and round end, and keeps the results as
 * rows for a CSV. Both events go through Record, which copies the groups into grid_ and has
 * measurer_ work on that copy.
 */
#include "runs/records/metrics_table.h"

#include "model/portable.h"
#include "runs/records/counts_table.h"

namespace groupsim::runs {

void WriteShare(std::ostream& out, const std::optional<double>& share) {
    // The caller still writes the commas, so an undefined share becomes an empty field rather than
    // a 0.
    if (!share) return;
    char text[32];
    const auto end = FixedToChars(text, text + sizeof text, *share, 6).ptr;
    // Written by length, as the characters are not ended by a null.
    out.write(text, end - text);
}

void MetricsTable::PhaseStarted(const RunState& run, const World& world) { Record(run, world); }

void MetricsTable::RoundFinished(const RunState& run, const World& world) { Record(run, world); }

void MetricsTable::Record(const RunState& run, const World& world) {
    groupCount_ = world.GroupCount;
    CopyGroups(world, grid_);
    rows_.push_back(
        {run.Phase, run.Round, measurer_.Measure(grid_.Width, grid_.Height, groupCount_, grid_.Groups)});
}

void MetricsTable::WriteHeader(std::ostream& out, int groupCount) {
    out << "phase,round,like_share,interface";
    for (int g = 1; g <= groupCount; ++g) out << ",like_share_" << g << ",clusters_" << g << ",largest_" << g;
    out << '\n';
}

void MetricsTable::WriteRow(std::ostream& out, const Row& row, int groupColumns) {
    const SpatialMeasures& m = row.Measures;
    out << PhaseName(row.Phase) << ',' << row.Round << ',';
    WriteShare(out, m.LikeShare);
    out << ',';
    WriteShare(out, m.Interface);
    for (size_t g = 0; g < m.Clusters.size(); ++g) {
        out << ',';
        WriteShare(out, m.GroupLikeShare[g]);
        out << ',' << m.Clusters[g] << ',' << m.Largest[g];
    }
    // Each missing group takes three empty fields: a row of 2 groups with groupColumns 4 gets
    // ",,," twice. With the default 0 the loop never runs.
    for (size_t g = m.Clusters.size(); g < size_t(groupColumns); ++g) out << ",,,";
    out << '\n';
}

void MetricsTable::WriteCsv(std::ostream& out, const std::string& comment) const {
    out << "# " << comment << '\n';
    WriteHeader(out, groupCount_);
    for (const Row& row : rows_) WriteRow(out, row);
}

}  // namespace groupsim::runs
