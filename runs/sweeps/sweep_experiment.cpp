/*
 * Ties a sweep's continuous ranges LOW..HIGH to the design that samples them. GiveSweptText stores
 * a range in the option's slot of options.Swept beside one placeholder value, and RangedOptions
 * later collects these entries in the order of Swept, which fixes the design's dimensions.
 * ApplyDesignPoint and WriteDesignPlan both rely on that order to pair a point's coordinates with
 * options. CheckExperiment needs every option given first, since it compares the ranges with
 * options.Experiment, the plan and the design seed.
 */
#include "runs/sweeps/sweep_experiment.h"

#include "runs/options/quoted.h"
#include "runs/options/usage_error.h"

namespace groupsim::runs {
namespace {

std::string RangedOptionNames() {
    std::string names;
    for (const ModelOption& option : ModelOptions())
        if (option.TakesRanges) names += (names.empty() ? "" : ", ") + std::string(option.Name);
    return names;
}

}  // namespace

void GiveSweptText(SweepOptions& options, const ModelOption& option, const std::string& text) {
    // An option that takes no ranges goes to the list parser whatever its text looks like, so two
    // dots in it are left to the option's own parser.
    if (!option.TakesRanges || !IsContinuousRange(text))
        return GiveSweptValues(options, option, ParseValueList(option, text));
    if (text.find(',') != std::string::npos)
        throw UsageError(std::string(option.Name) + ": " + Quoted(text) +
                         " lists a continuous range LOW..HIGH, which stands alone");
    const ContinuousRange range = ParseContinuousRange(option, text);
    // Its one value until a design point sets it: the range's top, so that
    // the checks of a sweep's values see the fewest agents it may leave.
    GiveSweptValues(options, option, {RangeValue(option, range, 1.0)});
    // GiveSweptValues replaces the whole entry, the range of an earlier giving included, so the
    // new range has to be set after it.
    options.Swept[size_t(option.Slot)].Range = range;
}

// The pointers lead into options.Swept, so they hold only while that vector lives and is not
// resized.
std::vector<const SweptValues*> RangedOptions(const SweepOptions& options) {
    std::vector<const SweptValues*> ranged;
    for (const SweptValues& swept : options.Swept)
        if (swept.Range) ranged.push_back(&swept);
    return ranged;
}

// Needs options.Experiment to be set; its settings are copied, so the options keep theirs
// unchanged.
DesignSettings ExperimentSettings(const SweepOptions& options, uint32_t baseSeed) {
    DesignSettings designSettings = *options.Experiment;
    designSettings.Seed = options.DesignSeed.value_or(baseSeed);
    return designSettings;
}

uint64_t ExperimentPointCount(const SweepOptions& options) {
    if (!options.Experiment) return 0;
    return DesignPointCount(*options.Experiment, int(RangedOptions(options).size()));
}

void CheckExperiment(const SweepOptions& options) {
    const std::vector<const SweptValues*> ranged = RangedOptions(options);
    if (!options.Experiment) {
        if (options.DesignSeed) throw UsageError("--design-seed needs --design");
        if (!ranged.empty())
            throw UsageError(std::string(ranged.front()->Option->Name) + ": " +
                             Quoted(ranged.front()->Range->Text) +
                             " is a continuous range, which needs --design to choose its values (e.g. "
                             "--design lhs:100)");
        return;
    }
    const std::string design = "--design " + DesignSettingsText(*options.Experiment);
    if (options.Design) throw UsageError("--design and --plan exclude each other");
    if (ranged.empty())
        throw UsageError(design + " needs a continuous range LOW..HIGH of one of " + RangedOptionNames() +
                         " at least");
    if (ExperimentPointCount(options) > MaxDesignPoints)
        throw UsageError(design + " has " + std::to_string(ExperimentPointCount(options)) + " points over " +
                         std::to_string(ranged.size()) + " ranges, more than the " +
                         std::to_string(MaxDesignPoints) + " a design may have");
}

// The point needs a coordinate for each ranged option, and a coordinate of 1.0 gives the top of
// its range.
void ApplyDesignPoint(const SweepOptions& options, const std::vector<double>& point, WorldParams& params) {
    const std::vector<const SweptValues*> ranged = RangedOptions(options);
    for (size_t i = 0; i < ranged.size(); ++i)
        RangeValue(*ranged[i]->Option, *ranged[i]->Range, point[i]).Apply(params);
}

void WriteDesignPlan(std::ostream& out, const SweepOptions& options, uint32_t baseSeed) {
    std::vector<const SweptValues*> columns;
    out << "point";
    // A list of one value gets no column, so a sweep of the plan has to be given that option
    // beside it.
    for (const SweptValues& swept : options.Swept)
        if (swept.Range || swept.Values.size() > 1) {
            columns.push_back(&swept);
            out << ',' << swept.Option->Column;
        }
    out << '\n';
    const std::vector<const SweptValues*> ranged = RangedOptions(options);
    const std::vector<std::vector<double>> points =
        UnitDesignPoints(ExperimentSettings(options, baseSeed), int(ranged.size()));
    uint64_t combinations = 1;
    // A ranged option holds one placeholder value and multiplies by 1: lists of 2 and 3 values
    // beside a range make 6 combinations.
    for (const SweptValues* swept : columns) combinations *= swept->Values.size();
    std::vector<size_t> item(columns.size());
    for (uint64_t combination = 0; combination < combinations; ++combination) {
        // The last list varies fastest, as in the sweep's run numbers.
        uint64_t rest = combination;
        // With lists of 2 and 3 values, combination 4 takes item 4 % 3 = 1 of the last list and (4
        // / 3) % 2 = 1 of the first.
        for (size_t c = columns.size(); c-- > 0;) {
            item[c] = size_t(rest % columns[c]->Values.size());
            rest /= columns[c]->Values.size();
        }
        for (size_t point = 0; point < points.size(); ++point) {
            out << point;
            // The dimension moves on only at a ranged column; the columns and RangedOptions both
            // follow options.Swept, so it stays in step with the point's coordinates.
            for (size_t c = 0, dimension = 0; c < columns.size(); ++c) {
                out << ',';
                const SweptValues& swept = *columns[c];
                WriteCsvField(out,
                              swept.Range
                                  ? RangeValue(*swept.Option, *swept.Range, points[point][dimension++]).Text
                                  : swept.Values[item[c]].Text);
            }
            out << '\n';
        }
    }
}

}  // namespace groupsim::runs
