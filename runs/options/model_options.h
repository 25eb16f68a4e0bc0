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

// What a sweep's column of an option holds, as a reader of its table types it.
enum class ColumnType { Text, WholeNumber, Decimal };

// The range of an option's numbers, which its checks, messages and help take from here.
struct OptionLimits {
    double Least;
    double Most;
    bool BelowMost = false;  // the values stop short of Most
};

// An option of both commands that sets the model: the panel's selections
// and what lies beyond the panel. Every front end reads its options, their
// names and their texts from these rows.
struct ModelOption {
    std::string_view Name;     // on the command line, e.g. "--condition"
    std::string_view Keyword;  // of the Python module, e.g. "play_mode"
    std::string_view Column;   // of the sweep's table and a plan's header
    ColumnType Type;
    int Slot;                  // options of one slot exclude each other (--condition, --scenario)
    std::string_view Syntax;   // what the value looks like, for the usage text
    std::string_view Default;  // the value of the panel's model
    std::optional<OptionLimits> Limits;
    std::vector<std::string_view> Captions;  // a panel selection's items: what "all" stands for
    std::function<OptionValue(const std::string& text)> Parse;  // throws UsageError
    // The text of the value `params` holds, or nothing where the option
    // would not be given: the slot's other option, or the panel's model
    // for an option beyond the panel.
    std::function<std::optional<std::string>(const WorldParams& params)> Describe;
    // The sweep's cell of the run of `params`, before any quoting.
    std::function<std::string(const WorldParams& params)> Cell;
    // Whether a sweep's list may give the option's values as ranges, START:STOP:STEP.
    bool TakesRanges = false;
    // Where the column stands among the model's columns of the sweep's table;
    // those of the panel's selections come before the run's outcome, the others after it.
    int ColumnOrder = 0;
    std::string Help;  // one line for --help, after the panel's caption for a selection
    // What the setting means in the model, in plain words, for a tooltip.
    std::string_view Description;
    // The caption of the setting's field beside the panel, with & before the
    // window's shortcut letter; empty where the front ends show no field for it.
    std::string_view Label;
    int FieldOrder = 0;  // where its field stands among those beside the panel
};

// In the order of command lines, of sweep columns and of the sweep's run
// numbering (the first varies slowest): the panel's six selections, then
// the world, the vacancy and the round limit.
const std::vector<ModelOption>& ModelOptions();

// The model option called `name`, or nullptr.
const ModelOption* FindModelOption(std::string_view name);

// The options in the order of their columns in the sweep's table.
const std::vector<const ModelOption*>& ModelColumns();

// The options that have a field beside the panel, in the fields' order.
const std::vector<const ModelOption*>& ModelFields();

// "text", "whole number" or "decimal".
std::string_view ColumnTypeName(ColumnType type);

// The limits as the help texts give them, e.g. "1..100000" or "0 <= F < 1".
std::string LimitsText(const ModelOption& option);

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
