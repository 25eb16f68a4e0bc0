/*
 * Describes the model's options as a table of records, each with a function that turns text into a
 * setter on WorldParams and one that turns the params back into text. A run is given by calling
 * Claim, which refuses a rival in the same slot, then Parse, then Add, which keeps the value and
 * applies it. ModelArguments walks the same table the other way to rebuild a command line. The
 * number and quoting helpers serve these two directions.
 */
#include "runs/model_options.h"

#include <charconv>

#include "model/portable.h"
#include "runs/quoted.h"
#include "runs/scenario_file.h"
#include "runs/selection_options.h"

namespace groupsim::runs {
namespace {

// The values index GivenModel's list of claimed slots, so they run from 0 without gaps and
// SlotCount stays last.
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

// The name must be one that FindSelectionOption knows, since its result is dereferenced unchecked.
const SelectionOption& PanelOption(std::string_view name) { return *FindSelectionOption(name); }

// A panel selection by its caption.
ModelOption CaptionOption(std::string_view name, int slot) {
    // Both functions below capture the selection by reference, so it has to live as long as the
    // option made here.
    const SelectionOption& selection = PanelOption(name);
    const Selection& panel = selection.PanelSelection();
    return {name,
            slot,
            "C",
            panel.Items[WorldParams().*selection.Field],
            {panel.Items.begin(), panel.Items.end()},
            [&selection](const std::string& text) -> OptionValue {
                // The caption is resolved once, while parsing; the setter only stores the index
                // and can be applied to many WorldParams.
                const int item = selection.ItemOf(text);
                return {text, [&selection, item](WorldParams& params) { params.*selection.Field = item; }};
            },
            [&selection](const WorldParams& params) -> std::optional<std::string> {
                return std::string(selection.PanelSelection().Items[params.*selection.Field]);
            }};
}

// Replaces the usual Describe so that it stays silent while a scenario is set. Otherwise
// ModelArguments would print both --condition and --scenario, a pair that Claim refuses.
ModelOption ConditionOption() {
    ModelOption option = CaptionOption("--condition", ConditionSlot);
    option.Describe = [](const WorldParams& params) -> std::optional<std::string> {
        if (params.OwnScenario) return std::nullopt;
        return std::string(PanelOption("--condition").PanelSelection().Items[params.Condition]);
    };
    return option;
}

ModelOption ScenarioOption() {
    return {"--scenario",
            ConditionSlot,
            "FILE",
            "",
            {},
            [](const std::string& path) -> OptionValue {
                if (path.empty()) throw UsageError("--scenario needs a file name");
                Scenario scenario;
                try {
                    scenario = ReadScenarioFile(path);
                } catch (const std::exception& error) {
                    // Whatever kind of exception the reading raises, the caller sees a UsageError
                    // that names the option.
                    throw UsageError(std::string("--scenario: ") + error.what());
                }
                return ScenarioValue(path, std::move(scenario));
            },
            [](const WorldParams& params) -> std::optional<std::string> {
                if (!params.OwnScenario) return std::nullopt;
                return params.OwnScenario->Path;
            }};
}

// A caption of the panel, or any plain decimal 0..1000.
ModelOption ThresholdOption() {
    const SelectionOption& selection = PanelOption("--threshold");
    const Selection& panel = selection.PanelSelection();
    return {"--threshold",
            ThresholdSlot,
            "T",
            panel.Items[WorldParams().ThresholdItem],
            {panel.Items.begin(), panel.Items.end()},
            [&selection](const std::string& text) -> OptionValue {
                // Captions are tried before numbers, so a text that is both selects the panel's
                // item.
                const int item = ItemIndex(selection.PanelSelection(), text);
                if (item >= 0)
                    return {text, [item](WorldParams& params) {
                                params.ThresholdItem = item;
                                // A number set earlier would take precedence over the item, as
                                // Describe below shows, so it has to go.
                                params.Threshold.reset();
                            }};
                double value;
                // Only the upper bound needs a test, because ParsePlainDecimal accepts no sign.
                if (!ParsePlainDecimal(text, value) || value > 1000)
                    throw UsageError("--threshold: " + Quoted(text) + " is neither one of " +
                                     selection.ItemList() + " nor a decimal in 0..1000");
                // The text is normalised, so 0.50 and 0.5 are both kept as 0.5.
                return {ShortestDecimal(value), [value](WorldParams& params) { params.Threshold = value; }};
            },
            [&selection](const WorldParams& params) -> std::optional<std::string> {
                if (params.Threshold) return ShortestDecimal(*params.Threshold);
                return std::string(selection.PanelSelection().Items[params.ThresholdItem]);
            }};
}

ModelOption WorldOption() {
    return {"--world",
            WorldSlot,
            "WxH",
            "50x50",
            {},
            [](const std::string& text) -> OptionValue {
                // Split at the first x: 60x40 gives 60 and 40, while 60x40x2 leaves "40x2" as the
                // height, which ParseWholeNumber refuses. Without an x both sides become -1 and
                // take the same error path.
                const size_t x = text.find('x');
                const int width = x == std::string::npos
                                      ? -1
                                      : ParseWholeNumber(text.substr(0, x), MinWorldSide, MaxWorldSide);
                const int height = x == std::string::npos
                                       ? -1
                                       : ParseWholeNumber(text.substr(x + 1), MinWorldSide, MaxWorldSide);
                if (width < 0 || height < 0)
                    throw UsageError("--world: " + Quoted(text) + " is not WxH with whole sides in " +
                                     std::to_string(MinWorldSide) + ".." + std::to_string(MaxWorldSide));
                return {text, [width, height](WorldParams& params) {
                            params.Width = width;
                            params.Height = height;
                        }};
            },
            [](const WorldParams& params) -> std::optional<std::string> {
                // One side that differs is enough for both to be written.
                if (params.Width == WorldSize && params.Height == WorldSize) return std::nullopt;
                return std::to_string(params.Width) + "x" + std::to_string(params.Height);
            }};
}

ModelOption VacancyOption() {
    return {
        "--vacancy",
        VacancySlot,
        "F",
        "0",
        {},
        [](const std::string& text) -> OptionValue {
            double value;
            // A vacancy below 1 may still empty a small world. That depends on the sides as well,
            // which may be given later, so CheckPopulation looks at the finished parameters.
            if (!ParsePlainDecimal(text, value) || value >= 1)
                throw UsageError("--vacancy: " + Quoted(text) + " is not a decimal at least 0 and below 1");
            return {ShortestDecimal(value), [value](WorldParams& params) { params.Vacancy = value; }};
        },
        [](const WorldParams& params) -> std::optional<std::string> {
            if (params.Vacancy == 0) return std::nullopt;
            return ShortestDecimal(params.Vacancy);
        }};
}

constexpr int MostRounds = 100000;

ModelOption MaxRoundsOption() {
    return {"--max-rounds",
            MaxRoundsSlot,
            "R",
            "500",
            {},
            [](const std::string& text) -> OptionValue {
                // The least allowed value is 1, so -1 cannot be mistaken for a valid limit.
                const int rounds = ParseWholeNumber(text, 1, MostRounds);
                if (rounds < 0)
                    throw UsageError("--max-rounds: " + Quoted(text) + " is not a whole number in 1.." +
                                     std::to_string(MostRounds));
                return {text, [rounds](WorldParams& params) { params.MaxRounds = rounds; }};
            },
            [](const WorldParams& params) -> std::optional<std::string> {
                if (params.MaxRounds == MaxRounds) return std::nullopt;
                return std::to_string(params.MaxRounds);
            }};
}

ModelOption WithRanges(ModelOption option) {
    option.TakesRanges = true;
    return option;
}

}  // namespace

OptionValue ScenarioValue(std::string text, Scenario scenario) {
    // The params receive a bare pointer, so they may be used only while this value or a copy of
    // its setter exists. The shared pointer lets all copies of the setter hold one scenario.
    auto kept = std::make_shared<Scenario>(std::move(scenario));
    return {std::move(text), [kept](WorldParams& params) { params.OwnScenario = kept.get(); }};
}

void GivenModel::Claim(const ModelOption& option) {
    // Sized at the first claim; an empty name marks a slot that is still free.
    if (givenInSlot_.empty()) givenInSlot_.resize(size_t(ModelSlotCount()));
    // The same option may claim its slot again. Only a different name is refused, such as
    // --scenario after --condition.
    if (const std::string_view other = givenInSlot_[option.Slot]; !other.empty() && other != option.Name)
        throw UsageError(std::string(option.Name) + " and " + std::string(other) + " exclude each other");
    givenInSlot_[option.Slot] = option.Name;
}

void GivenModel::Add(OptionValue value) {
    Values.push_back(std::move(value));
    // Applied from the stored value, whose setter keeps alive anything that Params now points to.
    Values.back().Apply(Params);
}

int ParseWholeNumber(const std::string& text, int least, int most) {
    int value = 0;
    // Parsing stops at the first character that is not a digit, so "12a" is caught by comparing
    // the end. The sign test is needed for "-0", which would otherwise pass as 0. For -1 to be
    // unambiguous, callers must pass a least of 0 or more.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text[0] == '+' || text[0] == '-' || error != std::errc() ||
        end != text.data() + text.size() || value < least || value > most)
        return -1;
    return value;
}

const std::vector<ModelOption>& ModelOptions() {
    // Built on first use and never changed, so pointers from FindModelOption stay valid while the
    // program runs.
    static const std::vector<ModelOption> options = {
        ConditionOption(),
        ScenarioOption(),
        CaptionOption("--play-mode", PlayModeSlot),
        WithRanges(ThresholdOption()),
        CaptionOption("--distance-par", DistanceParSlot),
        CaptionOption("--impact", ImpactSlot),
        CaptionOption("--search-dist", SearchDistSlot),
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

std::string ModelArguments(const WorldParams& params) {
    std::string text;
    for (const ModelOption& option : ModelOptions()) {
        // Nothing here means that the option is left out, either because its default already says
        // it or because its slot's other option speaks for it.
        const std::optional<std::string> value = option.Describe(params);
        if (!value) continue;
        if (!text.empty()) text += ' ';
        // Captions keep the double quotes that command lines have always had.
        text += std::string(option.Name) + ' ' +
                (option.Name == "--scenario" ? ShellQuoted(*value) : '"' + *value + '"');
    }
    return text;
}

void CheckPopulation(const WorldParams& params) {
    // Needs the final width, height and vacancy together, so it belongs after all options have
    // been applied.
    if (PopulationOf(params) < 1)
        throw UsageError("--vacancy: " + ShortestDecimal(params.Vacancy) + " leaves no agent in a " +
                         std::to_string(params.Width) + "x" + std::to_string(params.Height) + " world");
}

std::string ShortestDecimal(double value) {
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so the buffer cannot run out.
    char text[32];
    const auto result = ShortestToChars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool ParsePlainDecimal(const std::string& text, double& value) {
    // Scanned by hand: a pattern matcher may recurse once a character, and
    // a number of a hundred thousand digits would overflow the stack.
    const auto digitsFrom = [&text](size_t i) {
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i;
    };
    // For "1.5e3" integerEnd is 1, the fraction moves end to 3, and the exponent's digits move it
    // to 5, the text's length. Both "5." and ".5" pass.
    const size_t integerEnd = digitsFrom(0);
    size_t end = integerEnd;
    if (end < text.size() && text[end] == '.') end = digitsFrom(end + 1);
    if (end == 0 || (integerEnd == 0 && end == 1)) return false;  // no digit before or after the point
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        end = digitsFrom(exponent);
        // An exponent needs at least one digit, so "1e" and "1e+" are refused.
        if (end == exponent) return false;
    }
    if (end != text.size()) return false;
    // The scan settled the shape, which keeps out words and signs a converter might take; a
    // conversion that reports an error is still refused.
    const auto [parsedEnd, error] = DecimalFromChars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && parsedEnd == text.data() + text.size();
}

std::string ShellQuoted(std::string_view text) {
    // A text with a byte that is not printable goes in $'...' with that byte
    // escaped, so that the command stays on one line and shows what it holds.
    if (Printable(text) != text) {
        // Quoted supplies the escapes. Its own outer quotes are cut off below, and each single
        // quote becomes \' because a bare one would end the $'...' form.
        const std::string quoted = Quoted(text, std::string_view::npos);
        std::string body;
        for (char c : std::string_view(quoted).substr(1, quoted.size() - 2))
            body += c == '\'' ? "\\'" : std::string(1, c);
        return "$'" + body + "'";
    }
    std::string quoted = "'";
    // Nothing can be escaped inside '...', so a single quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace groupsim::runs
