// The reader of tables that analyze takes, on any text, and the analysis of
// what it accepts by each method, missing runs allowed.

#include <cstdlib>
#include <string>

#include "runs/analysis/sweep_analysis.h"
#include "runs/options/usage_error.h"
#include "runs/sweeps/experiment_design.h"
#include "tests/fuzz/fuzz_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace groupsim::runs;
    AnalysisTable table;
    try {
        table = ReadAnalysisTable(std::string(reinterpret_cast<const char*>(data), size), "fuzz.csv");
    } catch (const UsageError& error) {
        groupsim::fuzz::CheckMessage(error.what(), size);
        return 0;
    }
    for (const std::vector<double>& column : table.Columns)
        if (column.size() != table.Columns.front().size()) std::abort();
    // Two inputs a and b, the output y, two replications of every point.
    const AnalysisDesign designs[] = {
        {AnalysisMethod::RankCorrelation, {"a", "b"}, 4, 2, {}, {}},
        {AnalysisMethod::Saltelli, {"a", "b"}, 8, 2, {}, {}},
        {AnalysisMethod::Morris, {"a", "b"}, 6, 2, UnitDesignPoints({DesignMethod::Morris, 2, 4, 1}, 2), {}},
    };
    // Rows of each index of each input, and within_point_share; rank
    // correlations leave out, with a note, an input that is not all numbers.
    const size_t indices[] = {2, 2, 3};
    for (size_t d = 0; d < 3; ++d) {
        try {
            const AnalysisResult result = AnalyzeTable(designs[d], table, {{"y"}, {3, 1}, true});
            if (result.Notes.size() > (d == 0 ? 1u : 0u) ||
                result.Rows.size() != indices[d] * (2 - result.Notes.size()) + 1)
                std::abort();
        } catch (const UsageError& error) {
            groupsim::fuzz::CheckMessage(error.what(), size);
        }
    }
    return 0;
}
