#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/parameters.h"
#include "model/scenario.h"

namespace groupsim::runs {

// One value of a model option: the text that gives it on a command line and
// what it sets. A value read from a scenario file keeps the scenario alive.
struct OptionValue {
    std::string Text;
    std::function<void(WorldParams&)> Apply;
};

// An option of both commands that sets the model: the panel's selections
// and what lies beyond the panel.
struct ModelOption {
    std::string_view Name;     // on the command line, e.g. "--condition"
    int Slot;                  // options of one slot exclude each other (--condition, --scenario)
    std::string_view Syntax;   // what the value looks like, for the usage text
    std::string_view Default;  // the value of the panel's model
    std::vector<std::string_view> Captions;  // a panel selection's items: what "all" stands for
    std::function<OptionValue(const std::string& text)> Parse;  // throws UsageError
    // The text of the value `params` holds, or nothing where the option
    // would not be given: the slot's other option, or the panel's model
    // for an option beyond the panel.
    std::function<std::optional<std::string>(const WorldParams& params)> Describe;
    // Whether a sweep's list may give the option's values as ranges, START:STOP:STEP.
    bool TakesRanges = false;
};

// In the order of command lines, of sweep columns and of the sweep's run
// numbering (the first varies slowest): the panel's six selections, then
// the world, the vacancy and the round limit.
const std::vector<ModelOption>& ModelOptions();

// The model option called `name`, or nullptr.
const ModelOption* FindModelOption(std::string_view name);

// The value of --scenario that sets `scenario`, called `text`.
OptionValue ScenarioValue(std::string text, Scenario scenario);

// The model of one run as its options give it, in the order given.
struct GivenModel {
    WorldParams Params;
    std::vector<OptionValue> Values;  // the values given, which Params may point into

    // Takes the slot of `option`, before its value is read; UsageError when
    // the slot's other option was given.
    void Claim(const ModelOption& option);
    // Keeps the value of the option last claimed and applies it.
    void Add(OptionValue value);

private:
    std::vector<std::string_view> givenInSlot_;
};

// The number of slots: one per panel selection and one for each option beyond it.
int ModelSlotCount();

// The options that repeat a run of `params` when given to groupsim-cli,
// quoted for a shell: every panel selection, and the options beyond the
// panel that differ from the panel's model.
std::string ModelArguments(const WorldParams& params);

// Refuses parameters that leave no agent in the world.
void CheckPopulation(const WorldParams& params);

// A double as the shortest decimal that reads back as the same double.
std::string ShortestDecimal(double value);

// A whole number in least..most in plain digits, without a sign; -1 for anything else.
int ParseWholeNumber(const std::string& text, int least, int most);

// A plain decimal: digits with an optional point and exponent, no sign.
// Returns false for anything else.
bool ParsePlainDecimal(const std::string& text, double& value);

// A text quoted for a shell, on one line: in '...', or, where it holds a byte
// that is not printable, in $'...' with that byte escaped.
std::string ShellQuoted(std::string_view text);

}  // namespace groupsim::runs
