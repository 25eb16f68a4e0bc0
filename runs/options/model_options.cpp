/*
 * Builds the table of model options: each row knows how to parse its text into a change of
 * WorldParams, how to describe the value a WorldParams holds, and how to fill its column. One
 * builder function per kind of option fills a ModelOption, and ModelOptions() gathers the rows
 * once into a static vector on which lookups, column and field orders, and ModelArguments all
 * draw. On the way in, GivenModel claims an option's slot, then keeps and applies the parsed
 * value; on the way out, Describe turns the parameters back into command-line text. The number
 * parsers and the text and quoting helpers that the rows rely on follow the table.
 */
#include "runs/options/model_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "model/portable.h"
#include "runs/options/quoted.h"
#include "runs/options/scenario_file.h"
#include "runs/options/selection_options.h"

namespace groupsim::runs {
namespace {

// Each value serves as an index into GivenModel's list of claimed slots and, through ColumnOrder,
// as a position among the columns, so reordering these names also reorders the columns. A new slot
// goes before SlotCount, which sizes that list.
enum Slot {
    ConditionSlot,
    PlayModeSlot,
    ThresholdSlot,
    DistanceParSlot,
    ImpactSlot,
    SearchDistSlot,
    WorldSlot,
    VacancySlot,
    MaxRoundsSlot,
    SlotCount
};

// The pointer is dereferenced unchecked, so `name` has to be one that FindSelectionOption knows.
const SelectionOption& PanelOption(std::string_view name) { return *FindSelectionOption(name); }

// `item` indexes the selection's items directly and must be one of its valid positions.
std::string CaptionOf(const SelectionOption& selection, int item) {
    return std::string(selection.PanelSelection().Items[item].Caption);
}

// Where the option is given, its cell is the text it is given by.
void CellFromDescription(ModelOption& option) {
    // The capture copies Describe as it is now. A builder that replaces Describe afterwards has to
    // call this again, or the cell would go on using the old function.
    option.Cell = [describe = option.Describe](const WorldParams& params) {
        return describe(params).value_or("");
    };
}

// An option beyond the panel is given, as its cell, only where it differs from the panel's model.
void DescriptionFromCell(ModelOption& option, bool (*atPanelModel)(const WorldParams& params)) {
    // Cell is copied at this point, so it must be set before the call; an empty function copied
    // here would throw once Describe ran on a model that differs from the panel's.
    option.Describe = [cell = option.Cell,
                       atPanelModel](const WorldParams& params) -> std::optional<std::string> {
        if (atPanelModel(params)) return std::nullopt;
        return cell(params);
    };
}

// A whole number in plain digits, any other as the shortest decimal.
std::string NumberText(double value) {
    // The 1e15 bound keeps the conversion to int64_t in range, and doubles of that size still hold
    // whole numbers exactly. So 100000 gives "100000" and 0.5 goes on to ShortestDecimal.
    if (value == std::floor(value) && std::abs(value) < 1e15) return std::to_string(int64_t(value));
    return ShortestDecimal(value);
}

// A panel selection by its caption.
ModelOption CaptionOption(std::string_view name, std::string_view keyword, int slot,
                          std::string_view description) {
    // The lambdas below keep a reference to this selection, so it has to live as long as the
    // option table.
    const SelectionOption& selection = PanelOption(name);
    const Selection& panel = selection.PanelSelection();
    ModelOption option;
    option.Name = name;
    option.Keyword = keyword;
    option.Column = keyword;
    option.Type = ColumnType::Text;
    option.Slot = slot;
    option.Syntax = "C";
    // The default is read from a freshly made WorldParams, so it follows a change of the field's
    // initial value by itself.
    option.Default = panel.Items[WorldParams().*selection.Field].Caption;
    for (const SelectionItem& item : panel.Items) option.Captions.push_back(item.Caption);
    // The text is resolved to an item index while parsing; the returned function merely stores
    // that index, so a value can be applied later, or to several models, without looking the
    // caption up again.
    option.Parse = [&selection](const std::string& text) -> OptionValue {
        const int item = selection.ItemOf(text);
        return {text, [&selection, item](WorldParams& params) { params.*selection.Field = item; }};
    };
    option.Describe = [&selection](const WorldParams& params) -> std::optional<std::string> {
        return CaptionOf(selection, params.*selection.Field);
    };
    CellFromDescription(option);
    // The slot number doubles as the column position. ScenarioOption, which shares its slot with
    // --condition, sets a position of its own.
    option.ColumnOrder = slot;
    option.Help = std::string(panel.Caption);
    option.Description = description;
    return option;
}

// Starts from the ordinary caption option and then replaces Describe, because a scenario file
// overrides the condition. The Condition index stays in the parameters even then, and leaving it
// undescribed makes ModelArguments print one option of the shared slot instead of two that exclude
// each other.
ModelOption ConditionOption() {
    ModelOption option = CaptionOption(
        "--condition", "condition", ConditionSlot,
        "Which groups live in the world, how many agents each has, and how far apart the groups "
        "stand from one another.");
    option.Describe = [](const WorldParams& params) -> std::optional<std::string> {
        if (params.OwnScenario) return std::nullopt;
        return CaptionOf(PanelOption("--condition"), params.Condition);
    };
    CellFromDescription(option);  // empty where a scenario file takes the condition's place
    return option;
}

// The counterpart of --condition in the same slot. It has no captions, and its Describe and Cell
// differ: the first gives the path, which a repeated run needs, the second the scenario's own
// name.
ModelOption ScenarioOption() {
    ModelOption option;
    option.Name = "--scenario";
    option.Keyword = "scenario";
    option.Column = "scenario";
    option.Type = ColumnType::Text;
    option.Slot = ConditionSlot;
    option.Syntax = "FILE";
    option.Parse = [](const std::string& path) -> OptionValue {
        if (path.empty()) throw UsageError("--scenario needs a file name");
        Scenario scenario;
        // Whatever the reader throws becomes a UsageError that begins with the option's name, so
        // callers have one exception type to handle for a bad value.
        try {
            scenario = ReadScenarioFile(path);
        } catch (const std::exception& error) {
            throw UsageError(std::string("--scenario: ") + error.what());
        }
        return ScenarioValue(path, std::move(scenario));
    };
    option.Describe = [](const WorldParams& params) -> std::optional<std::string> {
        if (!params.OwnScenario) return std::nullopt;
        return params.OwnScenario->Path;
    };
    option.Cell = [](const WorldParams& params) {
        return params.OwnScenario ? params.OwnScenario->Name : std::string();
    };
    // SlotCount is one past the last slot, which sorts this column behind --max-rounds although
    // the option stands second in ModelOptions().
    option.ColumnOrder = SlotCount;
    option.Help =
        "the groups, their shares and distances from a TOML file, in place of --condition "
        "(examples in scenarios/)";
    option.Description =
        "Your own groups in place of the condition: their number, their shares of the agents and how "
        "far apart they stand, read from a scenario file.";
    return option;
}

// A caption of the panel, or any plain decimal within the limits.
ModelOption ThresholdOption() {
    // Extends the caption option with a free decimal. WorldParams holds both forms: ThresholdItem
    // for a caption and the optional Threshold for a decimal, which wins wherever it is set.
    ModelOption option =
        CaptionOption("--threshold", "threshold", ThresholdSlot,
                      "How much pressure from the other groups an agent bears before it moves away or joins "
                      "another group: the higher, the more patient the agents.");
    // Limits has to be set before Parse is built below, because the lambda's captures read the
    // upper limit and the range text at that moment. They are copies, as `option` itself is gone
    // once this function has returned.
    option.Limits = OptionLimits{0, 1000};
    option.Label = "&Threshold";
    option.FieldOrder = 3;
    const SelectionOption& selection = PanelOption("--threshold");
    option.Parse = [&selection, most = option.Limits->Most,
                    range = LimitsText(option)](const std::string& text) -> OptionValue {
        // Captions are tried first, so a text that is both a caption and a number selects the
        // panel's item.
        const int item = ItemIndex(selection.PanelSelection(), text);
        // Choosing a caption also clears the decimal; a Threshold left over from an earlier value
        // would otherwise still hide the item.
        if (item >= 0)
            return {text, [item](WorldParams& params) {
                        params.ThresholdItem = item;
                        params.Threshold.reset();
                    }};
        double value;
        // `value` is read only after a successful parse, which the order of the || ensures. No
        // lower check is needed, since ParsePlainDecimal refuses signs.
        if (!ParsePlainDecimal(text, value) || value > most)
            throw UsageError("--threshold: " + Quoted(text) + " is neither one of " + selection.ItemList() +
                             " nor a decimal in " + range);
        // The kept text is the normalised number, so "2.50" becomes "2.5". ThresholdItem is left
        // as it was.
        return {ShortestDecimal(value), [value](WorldParams& params) { params.Threshold = value; }};
    };
    option.Describe = [&selection](const WorldParams& params) -> std::optional<std::string> {
        if (params.Threshold) return ShortestDecimal(*params.Threshold);
        return CaptionOf(selection, params.ThresholdItem);
    };
    // Needed a second time, because CaptionOption built the cell from the caption-only Describe.
    CellFromDescription(option);
    return option;
}

ModelOption WorldOption() {
    ModelOption option;
    option.Name = "--world";
    option.Keyword = "world";
    option.Column = "world";
    option.Type = ColumnType::Text;
    option.Slot = WorldSlot;
    option.Syntax = "WxH";
    // This literal, the help text and the comparison with WorldSize below describe the same
    // default and have to change together.
    option.Default = "50x50";
    option.Label = "&World";
    option.FieldOrder = 1;
    option.Limits = OptionLimits{MinWorldSide, MaxWorldSide};
    option.Parse = [](const std::string& text) -> OptionValue {
        // Splits at the first x. "50x60x70" yields "50" and "60x70", and the second part fails as
        // a whole number; with no x at all both sides become -1.
        const size_t x = text.find('x');
        const int width =
            x == std::string::npos ? -1 : ParseWholeNumber(text.substr(0, x), MinWorldSide, MaxWorldSide);
        const int height =
            x == std::string::npos ? -1 : ParseWholeNumber(text.substr(x + 1), MinWorldSide, MaxWorldSide);
        if (width < 0 || height < 0)
            throw UsageError("--world: " + Quoted(text) + " is not WxH with whole sides in " +
                             std::to_string(MinWorldSide) + ".." + std::to_string(MaxWorldSide));
        // The text stays as typed, while Cell is written from the numbers: "050x50" is kept as
        // given but shows as "50x50" in the column.
        return {text, [width, height](WorldParams& params) {
                    params.Width = width;
                    params.Height = height;
                }};
    };
    option.Cell = [](const WorldParams& params) {
        return std::to_string(params.Width) + "x" + std::to_string(params.Height);
    };
    DescriptionFromCell(option, [](const WorldParams& params) {
        return params.Width == WorldSize && params.Height == WorldSize;
    });
    option.ColumnOrder = WorldSlot;
    option.Help = "the world's width and height, each " + LimitsText(option) + " (default 50x50)";
    option.Description =
        "How many cells the world has across and down. Its edges wrap around, so that every cell has "
        "neighbours on all sides.";
    return option;
}

ModelOption VacancyOption() {
    ModelOption option;
    option.Name = "--vacancy";
    option.Keyword = "vacancy";
    option.Column = "vacancy";
    option.Type = ColumnType::Decimal;
    option.Slot = VacancySlot;
    option.Syntax = "F";
    option.Default = "0";
    // The third member marks the upper limit as excluded, so LimitsText writes "0 <= F < 1". Parse
    // makes the same test itself with value >= 1.
    option.Limits = OptionLimits{0, 1, true};
    option.Label = "&Empty cells";
    option.FieldOrder = 2;
    option.Parse = [](const std::string& text) -> OptionValue {
        double value;
        if (!ParsePlainDecimal(text, value) || value >= 1)
            throw UsageError("--vacancy: " + Quoted(text) + " is not a decimal at least 0 and below 1");
        return {ShortestDecimal(value), [value](WorldParams& params) { params.Vacancy = value; }};
    };
    option.Cell = [](const WorldParams& params) { return ShortestDecimal(params.Vacancy); };
    DescriptionFromCell(option, [](const WorldParams& params) { return params.Vacancy == 0; });
    option.ColumnOrder = VacancySlot;
    option.Help = "the share of cells left empty, " + LimitsText(option) +
                  " (default 0): E = llround(F * W * H) cells stay empty and W * H - E agents move";
    option.Description =
        "The share of the world's cells that stay empty. With none, agents can only change group; "
        "empty cells give them somewhere to move to.";
    return option;
}

ModelOption MaxRoundsOption() {
    ModelOption option;
    option.Name = "--max-rounds";
    option.Keyword = "max_rounds";
    option.Column = "max_rounds";
    option.Type = ColumnType::WholeNumber;
    option.Slot = MaxRoundsSlot;
    option.Syntax = "R";
    option.Default = "500";
    option.Limits = OptionLimits{1, 100000};
    option.Label = "&Round limit";
    option.FieldOrder = 4;
    // The limits are stored as doubles, hence the casts to int, which are exact for 1 and 100000.
    // Both captures are copies taken after Limits was set.
    option.Parse = [limits = *option.Limits,
                    range = LimitsText(option)](const std::string& text) -> OptionValue {
        const int rounds = ParseWholeNumber(text, int(limits.Least), int(limits.Most));
        if (rounds < 0)
            throw UsageError("--max-rounds: " + Quoted(text) + " is not a whole number in " + range);
        return {text, [rounds](WorldParams& params) { params.MaxRounds = rounds; }};
    };
    option.Cell = [](const WorldParams& params) { return std::to_string(params.MaxRounds); };
    DescriptionFromCell(option, [](const WorldParams& params) { return params.MaxRounds == MaxRounds; });
    option.ColumnOrder = MaxRoundsSlot;
    option.Help = "the round limit of each phase, " + LimitsText(option) + " (default 500)";
    option.Description =
        "The most rounds each phase may last. A phase that has not settled by then is stopped here.";
    return option;
}

ModelOption WithRanges(ModelOption option) {
    option.TakesRanges = true;
    return option;
}

// The one selection that also has a field beside the panel.
ModelOption SearchDistOption() {
    ModelOption option = CaptionOption("--search-dist", "search_dist", SearchDistSlot,
                                       "How far an agent looks for a better cell when it moves: 3, 6 or 9 "
                                       "cells away, or anywhere in the world.");
    option.Label = "Searc&h distance";
    option.FieldOrder = 5;
    return option;
}

}  // namespace

// WorldParams holds a bare pointer to the scenario, and the shared pointer inside the returned
// function is what owns it. The value, or a copy of it, must therefore outlive any parameters it
// was applied to. The scenario sits on the heap, so copying or moving the value leaves the pointer
// valid.
OptionValue ScenarioValue(std::string text, Scenario scenario) {
    auto kept = std::make_shared<Scenario>(std::move(scenario));
    return {std::move(text), [kept](WorldParams& params) { params.OwnScenario = kept.get(); }};
}

void GivenModel::Claim(const ModelOption& option) {
    // The list is sized at the first claim; an empty name marks a free slot.
    if (givenInSlot_.empty()) givenInSlot_.resize(size_t(ModelSlotCount()));
    // Claiming the same option again passes, since only a different name in the slot is a
    // conflict: --scenario after --condition throws, a second --condition does not. Repeats on a
    // command line are caught by ArgumentScanner.
    if (const std::string_view other = givenInSlot_[option.Slot]; !other.empty() && other != option.Name)
        throw UsageError(std::string(option.Name) + " and " + std::string(other) + " exclude each other");
    givenInSlot_[option.Slot] = option.Name;
}

void GivenModel::Add(OptionValue value) {
    // The value is stored before it is applied, so that whatever Params comes to point into is
    // already owned by Values. Values act in the order added, and a later one overwrites what an
    // earlier one set.
    Values.push_back(std::move(value));
    Values.back().Apply(Params);
}

// Since -1 signals failure, `least` must not be negative for the result to be unambiguous.
// Trailing characters, as in "12a", and numbers too large for an int are refused too.
int ParseWholeNumber(const std::string& text, int least, int most) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts a leading minus, so "-0" would pass as 0 without the explicit sign test.
    // The empty test comes first because text[0] is read next.
    if (text.empty() || text[0] == '+' || text[0] == '-' || error != std::errc() ||
        end != text.data() + text.size() || value < least || value > most)
        return -1;
    return value;
}

const std::vector<ModelOption>& ModelOptions() {
    // Built on the first call and constant from then on, which lets ModelColumns() and
    // ModelFields() keep pointers to its elements.
    static const std::vector<ModelOption> options = {
        ConditionOption(),
        ScenarioOption(),
        CaptionOption("--play-mode", "play_mode", PlayModeSlot,
                      "What an unhappy agent may do: move to another cell, change to another group, or "
                      "first move and then change."),
        WithRanges(ThresholdOption()),
        CaptionOption("--distance-par", "distance_par", DistanceParSlot,
                      "How fast the influence of other agents fades with how far away they are: nb counts "
                      "only the nearest neighbours, larger numbers reach further."),
        CaptionOption("--impact", "impact", ImpactSlot,
                      "How strongly a group's distance from an agent's own group weighs: d^2 makes distant "
                      "groups weigh far more than near ones, R U weighs them at random."),
        SearchDistOption(),
        WorldOption(),
        WithRanges(VacancyOption()),
        WithRanges(MaxRoundsOption()),
    };
    return options;
}

const ModelOption* FindModelOption(std::string_view name) {
    for (const ModelOption& option : ModelOptions())
        if (option.Name == name) return &option;
    return nullptr;
}

int ModelSlotCount() { return SlotCount; }

// The same options as ModelOptions(), but with --scenario moved from second place to last: its
// ColumnOrder is 9, while the others carry their slots, 0 to 8.
const std::vector<const ModelOption*>& ModelColumns() {
    static const std::vector<const ModelOption*> columns = [] {
        std::vector<const ModelOption*> sorted;
        for (const ModelOption& option : ModelOptions()) sorted.push_back(&option);
        std::stable_sort(sorted.begin(), sorted.end(), [](const ModelOption* a, const ModelOption* b) {
            return a->ColumnOrder < b->ColumnOrder;
        });
        return sorted;
    }();
    return columns;
}

const std::vector<const ModelOption*>& ModelFields() {
    static const std::vector<const ModelOption*> fields = [] {
        std::vector<const ModelOption*> sorted;
        for (const ModelOption& option : ModelOptions())
            if (option.FieldOrder > 0) sorted.push_back(&option);
        // The builders number the fields --world 1, --vacancy 2, --threshold 3, --max-rounds 4 and
        // --search-dist 5, an order independent of rows and columns.
        std::stable_sort(sorted.begin(), sorted.end(), [](const ModelOption* a, const ModelOption* b) {
            return a->FieldOrder < b->FieldOrder;
        });
        return sorted;
    }();
    return fields;
}

std::string_view ColumnTypeName(ColumnType type) {
    switch (type) {
        case ColumnType::Text:
            return "text";
        case ColumnType::WholeNumber:
            return "whole number";
        case ColumnType::Decimal:
            return "decimal";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

// Reads Limits and, for an excluded upper limit, Syntax, so a builder must set these before
// calling it. --max-rounds gives "1..100000".
std::string LimitsText(const ModelOption& option) {
    if (!option.Limits) return "";
    const OptionLimits& limits = *option.Limits;
    if (limits.BelowMost)
        return NumberText(limits.Least) + " <= " + std::string(option.Syntax) + " < " +
               NumberText(limits.Most);
    return NumberText(limits.Least) + ".." + NumberText(limits.Most);
}

std::string ModelArguments(const WorldParams& params) {
    std::string text;
    for (const ModelOption& option : ModelOptions()) {
        const std::optional<std::string> value = option.Describe(params);
        // Describe returns nothing for the unused option of a shared slot and for an option at the
        // panel's value. With a vacancy of 0.25 the text gains --vacancy "0.25", while a 50x50
        // world adds nothing.
        if (!value) continue;
        if (!text.empty()) text += ' ';
        // Captions keep the double quotes that command lines have always had.
        text += std::string(option.Name) + ' ' +
                (option.Name == "--scenario" ? ShellQuoted(*value) : '"' + *value + '"');
    }
    return text;
}

// Depends on width, height and vacancy together, so it belongs after all options have been
// applied. A vacancy below 1 can still empty the world: by the formula in the help text, 0.9999 of
// 50x50 is 2499.75, which rounds to 2500 empty cells and no agent.
void CheckPopulation(const WorldParams& params) {
    if (PopulationOf(params) < 1)
        throw UsageError("--vacancy: " + ShortestDecimal(params.Vacancy) + " leaves no agent in a " +
                         std::to_string(params.Width) + "x" + std::to_string(params.Height) + " world");
}

std::string ShortestDecimal(double value) {
    char text[32];
    const auto result = ShortestToChars(text, text + sizeof text, value);
    // The length comes from the returned end pointer, not from a terminating zero.
    return std::string(text, result.ptr);
}

// Checks the whole text against the grammar first and converts afterwards, so forms a converter
// might accept, such as "inf", "nan" or a sign, are turned away. Callers must not use `value` when
// the result is false.
bool ParsePlainDecimal(const std::string& text, double& value) {
    // Scanned by hand: a pattern matcher may recurse once a character, and
    // a number of a hundred thousand digits would overflow the stack.
    const auto digitsFrom = [&text](size_t i) {
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i;
    };
    const size_t integerEnd = digitsFrom(0);
    size_t end = integerEnd;
    // The point needs digits on one side only: "5." and ".5" both pass, while "." leaves
    // integerEnd at 0 and end at 1 and is refused below.
    if (end < text.size() && text[end] == '.') end = digitsFrom(end + 1);
    if (end == 0 || (integerEnd == 0 && end == 1)) return false;  // no digit before or after the point
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        // For "1.5e-3", the scan reaches the e at index 3, skips the minus and ends at 6, the
        // text's length. "1e" and "1e+" have no digit here and fail.
        end = digitsFrom(exponent);
        if (end == exponent) return false;
    }
    if (end != text.size()) return false;
    const auto [parsedEnd, error] = DecimalFromChars(text.data(), text.data() + text.size(), value);
    // A text of the right form can still fail to convert, for instance when the number is out of
    // range, so the error code is checked as well.
    return error == std::errc() && parsedEnd == text.data() + text.size();
}

std::string ShellQuoted(std::string_view text) {
    // A text with a byte that is not printable goes in $'...' with that byte
    // escaped, so that the command stays on one line and shows what it holds.
    if (Printable(text) != text) {
        const std::string quoted = Quoted(text, std::string_view::npos);
        std::string body;
        // The first and last characters are the delimiters Quoted put around the text and are
        // dropped. Single quotes are escaped here because they would end the $'...' form.
        for (char c : std::string_view(quoted).substr(1, quoted.size() - 2))
            body += c == '\'' ? "\\'" : std::string(1, c);
        return "$'" + body + "'";
    }
    std::string quoted = "'";
    // Nothing can be escaped inside '...', so a single quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'. An empty text gives '', which a shell
    // still passes on as an argument.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace groupsim::runs
