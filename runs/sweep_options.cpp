/*
 * Turns a sweep's arguments into lists of option values and writes them back as arguments that
 * reproduce it. Swept holds one list for each slot: DefaultSweepOptions fills the slots, and
 * GiveSweptValues replaces a slot's list with values that ParseValueList read. Code that looks an
 * option up by its Slot therefore needs the defaults in place first.
 */
#include "sweep_options.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <thread>

#include "quoted.h"
#include "selection_options.h"

namespace groupsim::runs {

SweepOptions DefaultSweepOptions() {
    SweepOptions options;
    // Entries are appended here but looked up by Slot later, so the options with a default must
    // come in slot order.
    for (const ModelOption& option : ModelOptions())
        if (!option.Default.empty())
            options.Swept.push_back({&option, {option.Parse(std::string(option.Default))}});
    // hardware_concurrency() may return 0 when the number is unknown; the sweep then takes one
    // job.
    options.Jobs = std::max(1u, std::thread::hardware_concurrency());
    return options;
}

void GiveSweptValues(SweepOptions& options, const ModelOption& option, std::vector<OptionValue> values) {
    SweptValues& swept = options.Swept[option.Slot];
    // Options may share a slot. A default gives way to any of them, a second option given for the
    // slot is refused, and the same option given again replaces its earlier values.
    if (swept.Given && swept.Option != &option)
        throw UsageError(std::string(option.Name) + " and " + std::string(swept.Option->Name) +
                         " exclude each other");
    swept = {&option, std::move(values), true};
}

void AddValue(const ModelOption& option, std::vector<OptionValue>& values, OptionValue value,
              const std::string& text) {
    // Compares the parsed texts, so two spellings that parse to the same Text count as one value;
    // the message quotes what was typed.
    for (const OptionValue& earlier : values)
        if (earlier.Text == value.Text)
            throw UsageError(std::string(option.Name) + ": " + Quoted(text) + " is listed twice");
    values.push_back(std::move(value));
}

std::vector<OptionValue> ParseValues(const ModelOption& option, std::vector<std::string> texts) {
    // "all" stands for every caption only when it is the whole list; beside other values it is
    // parsed like any value.
    if (texts.size() == 1 && texts.front() == "all" && !option.Captions.empty())
        texts.assign(option.Captions.begin(), option.Captions.end());
    std::vector<OptionValue> values;
    for (const std::string& text : texts) AddValue(option, values, option.Parse(text), text);
    return values;
}

std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> texts;
    for (size_t start = 0;;) {
        const size_t comma = list.find(',', start);
        // At the last piece comma is npos, and substr cuts the huge count at the end of the text.
        // Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty list gives one empty
        // text.
        texts.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos) return texts;
        start = comma + 1;
    }
}

std::vector<OptionValue> ParseValueList(const ModelOption& option, const std::string& list) {
    std::vector<std::string> texts = SplitList(list);
    // Noted now because texts is moved from below.
    const bool split = texts.size() > 1;
    try {
        return ParseValues(option, std::move(texts));
    } catch (const UsageError&) {
        struct stat status {};
        // Looked into only after parsing has failed, so a list whose pieces all parse is accepted
        // even if a file has the whole list as its name.
        if (option.Name == "--scenario" && split && stat(list.c_str(), &status) == 0)
            throw UsageError("--scenario: " + Quoted(list) +
                             " is one file, but a sweep's list is split at its commas; give the file "
                             "by a name without a comma, such as a symbolic link to it");
        throw;
    }
}

void CheckPopulations(const SweepOptions& options) {
    // Checks every pair, each on fresh parameters, because a vacancy is judged together with the
    // world it is used in.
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
    // from_chars stops at the first character it can't use, so end must be the text's end: "12x"
    // is refused, as are "+5" and "-5", since it takes no sign for an unsigned value.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < least ||
        value > most)
        throw UsageError(name + ": " + Quoted(text) + " is not a whole number in " + std::to_string(least) +
                         ".." + std::to_string(most));
    return value;
}

std::string ReproducingSweepArguments(const SweepOptions& options, uint32_t seed) {
    std::string text;
    for (const SweptValues& swept : options.Swept) {
        // The panel's selections are always written; the options beyond it when given.
        if (swept.Option->Captions.empty() && !swept.Given) continue;
        std::string list;
        for (const OptionValue& value : swept.Values) list += (list.empty() ? "" : ",") + value.Text;
        text += std::string(swept.Option->Name) + ' ' +
                (swept.Option->Name == "--scenario" ? ShellQuoted(list) : '"' + list + '"') + ' ';
    }
    text += "--replications " + std::to_string(options.Replications) + " --seed " + std::to_string(seed);
    if (!options.Runs.SelectsAll()) text += ' ' + options.Runs.Arguments();
    std::string notes;
    for (const Scenario* scenario : ScenarioFiles(options)) notes += ' ' + ScenarioFileNote(*scenario);
    // The notes follow a #, so a shell given the text reads them as a comment.
    if (!notes.empty()) text += " #" + notes;
    return text;
}

std::vector<const Scenario*> ScenarioFiles(const SweepOptions& options) {
    std::vector<const Scenario*> files;
    for (const OptionValue& value : options.Swept[FindModelOption("--scenario")->Slot].Values) {
        WorldParams params;
        value.Apply(params);
        // The pointers own nothing, so the scenarios must outlive the returned list.
        if (params.OwnScenario && !params.OwnScenario->Sha256.empty()) files.push_back(params.OwnScenario);
    }
    return files;
}

}  // namespace groupsim::runs
