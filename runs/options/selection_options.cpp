/*
 * Ties each command-line option of the panel to the WorldParams member it sets and turns captions
 * into item numbers. The member pointer is the link: an option finds its panel selection, and so
 * its captions, by the member both refer to. The seed is parsed separately.
 */
#include "runs/options/selection_options.h"

#include <charconv>

#include "runs/options/quoted.h"

namespace groupsim::runs {

const std::array<SelectionOption, 6>& SelectionOptions() {
    static constexpr std::array<SelectionOption, 6> options = {{
        {"--condition", &WorldParams::Condition},
        {"--play-mode", &WorldParams::PlayMode},
        {"--threshold", &WorldParams::ThresholdItem},
        {"--distance-par", &WorldParams::DistancePar},
        {"--impact", &WorldParams::ImpactDist},
        {"--search-dist", &WorldParams::SearchDist},
    }};
    // The array is static, so pointers into it from FindSelectionOption stay valid.
    return options;
}

const SelectionOption* FindSelectionOption(std::string_view name) {
    for (const SelectionOption& option : SelectionOptions())
        if (option.Name == name) return &option;
    return nullptr;
}

const Selection& SelectionOption::PanelSelection() const {
    for (const Selection& selection : Selections())
        if (selection.Field == Field) return selection;
    // A logic_error, not a UsageError: a row without a selection is a mistake in the tables, not
    // in the command line.
    throw std::logic_error("no panel selection for " + std::string(Name));
}

int SelectionOption::ItemOf(const std::string& caption) const {
    const int item = ItemIndex(PanelSelection(), caption);
    if (item < 0)
        throw UsageError(std::string(Name) + ": " + Quoted(caption) + " is not one of " + ItemList());
    return item;
}

std::string SelectionOption::ItemList() const {
    std::string list;
    // The opening quote is part of the separator, so items a and b give "a", "b".
    for (const SelectionItem& item : PanelSelection().Items)
        list += (list.empty() ? "\"" : ", \"") + std::string(item.Caption) + "\"";
    return list;
}

uint32_t ParseSeed(const std::string& text) {
    uint32_t seed = 0;
    // For an unsigned type from_chars takes no sign or leading space. It stops at the x of 12x,
    // which the test of `end` catches, and reports 4294967296 as out of range.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw UsageError("--seed: " + Quoted(text) + " is not a whole number in 0..4294967295");
    return seed;
}

}  // namespace groupsim::runs
