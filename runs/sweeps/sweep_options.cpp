/*
 * Turns the texts of a sweep's options into lists of values, checks them against each other and
 * writes them back as a command line. DefaultSweepOptions comes first, since it fills
 * options.Swept, the shared table that the other functions index by an option's Slot.
 * ParseValueList splits a text, expands its ranges and parses each item, and GiveSweptValues puts
 * the result into its slot and marks it as given. That mark tells a default from a choice when
 * CheckDesign looks for conflicts and ReproducingSweepArguments decides what to write.
 * SweepCommentText joins those arguments with the provenance notes.
 */
#include "runs/sweeps/sweep_options.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <thread>

#include "runs/files/provenance.h"
#include "runs/options/quoted.h"
#include "runs/options/usage_error.h"
#include "runs/sweeps/sweep_experiment.h"

namespace groupsim::runs {
namespace {

// More values than any one sweep may run against a single other setting.
constexpr uint64_t MaxRangeItems = 100000;

[[noreturn]] void FailListTooLong(const ModelOption& option) {
    throw UsageError(std::string(option.Name) + ": more than the " + std::to_string(MaxListedValues) +
                     " values a list may hold");
}

// A plain decimal as a whole number of units of 10^-places; false for
// anything else, or for more digits than a 64-bit count holds exactly.
bool ScaledDecimal(std::string_view text, size_t places, uint64_t& value) {
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    // Eighteen digits stay below 10^18, which fits in 64 bits with room for a further step. Either
    // side of the point may be empty, as in .5 or 5., but not both.
    if ((whole.empty() && fraction.empty()) || fraction.size() > places || whole.size() + places > 18)
        return false;
    value = 0;
    // Missing decimals count as zeros: 0.1 at 2 places reads the digits 0, 1, 0 and gives 10.
    for (size_t i = 0; i < whole.size() + places; ++i) {
        const char c = i < whole.size()                     ? whole[i]
                       : i - whole.size() < fraction.size() ? fraction[i - whole.size()]
                                                            : '0';
        // A sign or a second point ends up here too and is refused.
        if (c < '0' || c > '9') return false;
        value = value * 10 + uint64_t(c - '0');
    }
    return true;
}

size_t DecimalPlaces(std::string_view text) {
    const size_t point = text.find('.');
    return point == std::string_view::npos ? 0 : text.size() - point - 1;
}

// Written as a list would write it: 1.0, 0.25, not 1.00 or 0.250, so that a
// range gives the texts, and with them the captions, of the list.
std::string UnscaledDecimal(uint64_t value, size_t places) {
    std::string digits = std::to_string(value);
    if (places == 0) return digits;
    // Zeros in front leave a digit before the point: 5 at 2 places becomes 005 and then 0.05.
    if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
    digits.insert(digits.size() - places, ".");
    while (digits.ends_with('0') && !digits.ends_with(".0")) digits.pop_back();
    return digits;
}

// START:STOP:STEP as the values START, START + STEP, ... up to STOP, counted
// in units of the finest decimal place given, so that no rounding drifts:
// 0.1:0.3:0.1 ends at 0.3 exactly as written.
std::vector<std::string> RangeItems(const ModelOption& option, const std::string& range) {
    // ParseValueList passes only items that hold a colon, so the first one is found; the second
    // may be missing, which is refused below.
    const size_t first = range.find(':'), second = range.find(':', first + 1);
    const std::string_view text(range);
    const std::string_view parts[] = {text.substr(0, first), text.substr(first + 1, second - first - 1),
                                      second == std::string::npos ? "" : text.substr(second + 1)};
    size_t places = 0;
    for (std::string_view part : parts) places = std::max(places, DecimalPlaces(part));
    uint64_t start = 0, stop = 0, step = 0;
    if (second == std::string::npos || text.find(':', second + 1) != std::string::npos ||
        !ScaledDecimal(parts[0], places, start) || !ScaledDecimal(parts[1], places, stop) ||
        !ScaledDecimal(parts[2], places, step) || step == 0 || start > stop)
        throw UsageError(std::string(option.Name) + ": " + Quoted(range) +
                         " is not a range START:STOP:STEP of plain decimals, with START at most STOP and a "
                         "STEP above 0");
    // The range has one value more than this quotient, so the test is for at least the limit:
    // 0:99999:1 gives 100000 values and passes, 0:100000:1 gives one more and is refused.
    if ((stop - start) / step >= MaxRangeItems)
        throw UsageError(std::string(option.Name) + ": " + Quoted(range) + " has more than " +
                         std::to_string(MaxRangeItems) + " values");
    std::vector<std::string> items;
    // STOP is reached only when the steps land on it: 0:1:0.3 counts 0, 3, 6, 9 in tenths and
    // gives 0.0, 0.3, 0.6 and 0.9.
    for (uint64_t value = start; value <= stop && value >= start; value += step)
        items.push_back(UnscaledDecimal(value, places));
    return items;
}

}  // namespace

// An entry's position must equal its option's Slot, so the options with a default have to come in
// slot order, one for each slot.
SweepOptions DefaultSweepOptions() {
    SweepOptions options;
    for (const ModelOption& option : ModelOptions())
        if (!option.Default.empty())
            options.Swept.push_back({&option, {option.Parse(std::string(option.Default))}});
    // The standard library may report 0 threads when it cannot tell, and a sweep needs one job at
    // least.
    options.Jobs = std::max(1u, std::thread::hardware_concurrency());
    return options;
}

void GiveSweptValues(SweepOptions& options, const ModelOption& option, std::vector<OptionValue> values) {
    SweptValues& swept = options.Swept[option.Slot];
    // A default gives way to either option of the slot, and an option given again replaces its own
    // earlier values; only two different given options clash.
    if (swept.Given && swept.Option != &option)
        throw UsageError(std::string(option.Name) + " and " + std::string(swept.Option->Name) +
                         " exclude each other");
    // Assigning the whole entry also clears a continuous range that an earlier text had set.
    swept = {&option, std::move(values), true};
}

void ListedValues::Add(OptionValue value, const std::string& text) {
    if (values_.size() == MaxListedValues) FailListTooLong(*option_);
    // Duplicates are found by the parsed value's text, not by the spelling given, which only the
    // message quotes.
    if (!texts_.insert(value.Text).second)
        throw UsageError(std::string(option_->Name) + ": " + Quoted(text) + " is listed twice");
    values_.push_back(std::move(value));
}

std::vector<OptionValue> ParseValues(const ModelOption& option, std::vector<std::string> texts) {
    // The word stands for every caption only when it is the whole list; among other items it goes
    // to the option's parser like any text.
    if (texts.size() == 1 && texts.front() == "all" && !option.Captions.empty())
        texts.assign(option.Captions.begin(), option.Captions.end());
    ListedValues values(option);
    for (const std::string& text : texts) values.Add(option.Parse(text), text);
    return std::move(values).Take();
}

// Empty items are kept, so a,,b gives three texts and an empty list gives one empty text, for the
// option's parser to judge.
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> texts;
    for (size_t start = 0;;) {
        const size_t comma = list.find(',', start);
        texts.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos) return texts;
        start = comma + 1;
    }
}

std::vector<OptionValue> ParseValueList(const ModelOption& option, const std::string& list) {
    std::vector<std::string> texts;
    for (std::string& item : SplitList(list)) {
        // Without ranges a colon is an ordinary character, and the item is passed on whole.
        if (!option.TakesRanges || item.find(':') == std::string::npos) {
            texts.push_back(std::move(item));
            continue;
        }
        const std::vector<std::string> range = RangeItems(option, item);
        texts.insert(texts.end(), range.begin(), range.end());
        // Refused here already, so that a list of many ranges never takes their memory.
        if (texts.size() > MaxListedValues) FailListTooLong(option);
    }
    // Noted before the texts are moved away, because the handler below still needs it.
    const bool split = texts.size() > 1;
    try {
        return ParseValues(option, std::move(texts));
    } catch (const UsageError&) {
        // A file name with a comma fails as several unknown pieces. If the unsplit text names
        // something on disk, the message explains the split; otherwise the first error goes on
        // unchanged.
        struct stat status {};
        if (option.Name == "--scenario" && split && stat(list.c_str(), &status) == 0)
            throw UsageError("--scenario: " + Quoted(list) +
                             " is one file, but a sweep's list is split at its commas; give the file "
                             "by a name without a comma, such as a symbolic link to it");
        throw;
    }
}

bool ParseCommonSeeds(const std::string& text) {
    if (text != "per-run" && text != "common")
        throw UsageError("--seeds: " + Quoted(text) + " is not per-run or common");
    return text == "common";
}

uint64_t PlannedRuns(const SweepOptions& options) {
    uint64_t runs = uint64_t(options.Replications);
    const auto times = [&runs](uint64_t count) {
        // Dividing the limit first keeps the product from overflowing: with a limit of 10 and a
        // count of 3, 10 / 3 is 3, so 3 runs pass as 9 and 4 are refused. A count of 0 skips the
        // division and makes the total 0.
        if (count > 0 && runs > MaxPlannedRuns / count)
            throw UsageError("the sweep plans more than the " + std::to_string(MaxPlannedRuns) +
                             " runs that one sweep may plan, even split with --shard");
        runs *= count;
    };
    // The plan's rows stand in for the product of the lists.
    if (options.Design)
        times(options.Design->Rows.size());
    else
        for (const SweptValues& swept : options.Swept) times(swept.Values.size());
    // A continuous range counted as one value above, so the design's points multiply the total
    // just once, here.
    if (options.Experiment) times(ExperimentPointCount(options));
    return runs;
}

void CheckDesign(const SweepOptions& options) {
    if (!options.Design) return;
    if (!options.Design->Seeds.empty() && options.ReplicationsGiven)
        throw UsageError(
            "--replications: the plan has a seed column, which runs each row once with its seed");
    if (!options.Design->Seeds.empty() && options.CommonSeeds)
        throw UsageError("--seeds common: the plan has a seed column, which gives each row its seed");
    // A column silently overrides a default, so only a given option conflicts with it. A
    // continuous range counts as one value and passes here; CheckExperiment refuses it, as it
    // needs --design, which excludes a plan.
    for (const SweptValues& swept : options.Swept) {
        const std::string name(swept.Option->Name);
        if (options.Design->SetsSlotOf(*swept.Option) && swept.Given)
            throw UsageError(name + " is a column of the plan too; give it in one place");
        if (!options.Design->SetsSlotOf(*swept.Option) && swept.Values.size() > 1)
            throw UsageError("with --plan, " + name + " takes one value; vary it in the plan");
    }
}

// The agents depend on world and vacancy together, so each world is tried with each vacancy. A
// ranged option takes part with the top of its range, the placeholder that GiveSweptText stored.
void CheckPopulations(const SweepOptions& options) {
    for (const OptionValue& world : options.Swept[FindModelOption("--world")->Slot].Values)
        for (const OptionValue& vacancy : options.Swept[FindModelOption("--vacancy")->Slot].Values) {
            WorldParams params;
            world.Apply(params);
            vacancy.Apply(params);
            CheckPopulation(params);
        }
}

uint64_t ParseCount(const std::string& name, const std::string& text, uint64_t least, uint64_t most) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse must end at the text's end, or 10x would pass as 10. A sign or a space is refused
    // as well, and a number too large for 64 bits sets the error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < least ||
        value > most)
        throw UsageError(name + ": " + Quoted(text) + " is not a whole number in " + std::to_string(least) +
                         ".." + std::to_string(most));
    return value;
}

std::string ReproducingSweepArguments(const SweepOptions& options, uint32_t seed) {
    std::string text;
    if (options.Design) text += "--plan " + ShellQuoted(options.Design->Path) + ' ';
    for (const SweptValues& swept : options.Swept) {
        // The panel's selections are always written; the options beyond it when given.
        if ((swept.Option->Captions.empty() && !swept.Given) ||
            (options.Design && options.Design->SetsSlotOf(*swept.Option)))
            continue;
        std::string list;
        for (const OptionValue& value : swept.Values) list += (list.empty() ? "" : ",") + value.Text;
        // The entry's only value is then a placeholder, and writing it would lose the range.
        if (swept.Range) list = swept.Range->Text;
        text += std::string(swept.Option->Name) + ' ' +
                (swept.Option->Name == "--scenario" ? ShellQuoted(list) : '"' + list + '"') + ' ';
    }
    if (options.Experiment) text += "--design " + DesignSettingsText(*options.Experiment) + ' ';
    // Without a design seed of its own the design draws on the base seed, which is written below,
    // so the points come out the same.
    if (options.DesignSeed) text += "--design-seed " + std::to_string(*options.DesignSeed) + ' ';
    // A plan's seed column runs every row once, and --replications is refused beside it.
    if (!options.Design || options.Design->Seeds.empty())
        text += "--replications " + std::to_string(options.Replications) + ' ';
    if (options.CommonSeeds) text += "--seeds common ";
    // Always written, so that a sweep whose seed was not given can be repeated too.
    text += "--seed " + std::to_string(seed);
    if (!options.Runs.SelectsAll()) text += ' ' + options.Runs.Arguments();
    return text;
}

std::string SweepCommentText(const SweepOptions& options, uint32_t seed, const std::string& version) {
    const std::string notes =
        ProvenanceNotes(version, ScenarioFiles(options), options.Design ? &*options.Design : nullptr);
    // In a shell the # starts a comment, so the line can be pasted as arguments with its notes
    // attached.
    return ReproducingSweepArguments(options, seed) + (notes.empty() ? "" : " # " + notes);
}

std::vector<const Scenario*> ScenarioFiles(const SweepOptions& options) {
    std::vector<const Scenario*> files;
    const auto add = [&files](const OptionValue& value) {
        WorldParams params;
        // Applying the value to fresh parameters shows which scenario it selects. The pointer is
        // kept after these parameters are gone, so the scenario has to be owned elsewhere.
        value.Apply(params);
        const Scenario* scenario = params.OwnScenario;
        if (!scenario || scenario->Sha256.empty()) return;
        // Each path is listed once, at its first use, however many rows or values name it.
        for (const Scenario* earlier : files)
            if (earlier->Path == scenario->Path) return;
        files.push_back(scenario);
    };
    const int slot = FindModelOption("--scenario")->Slot;
    // With such a column the slot's entry in Swept is only an unused default, so the scenarios
    // come from the plan's rows.
    if (options.Design && options.Design->SetsSlotOf(*FindModelOption("--scenario"))) {
        for (const std::vector<OptionValue>& row : options.Design->Rows)
            for (size_t column = 0; column < row.size(); ++column)
                if (options.Design->Columns[column]->Slot == slot) add(row[column]);
    } else {
        for (const OptionValue& value : options.Swept[slot].Values) add(value);
    }
    return files;
}

}  // namespace groupsim::runs
