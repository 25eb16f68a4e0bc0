#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/parameters.h"
#include "runs/options/usage_error.h"

namespace groupsim::runs {

// A command-line option that sets one selection of the panel by its caption.
struct SelectionOption {
    std::string_view Name;
    int WorldParams::*Field;

    const Selection& PanelSelection() const;
    // The item whose caption is exactly `caption`; UsageError otherwise.
    int ItemOf(const std::string& caption) const;
    // The items' captions, quoted and separated by commas, for messages.
    std::string ItemList() const;
};

// In the order of the panel's radio groups, which is also the order in
// which command lines and CSV files list them.
const std::array<SelectionOption, 6>& SelectionOptions();

// The selection option called `name`, or nullptr.
const SelectionOption* FindSelectionOption(std::string_view name);

uint32_t ParseSeed(const std::string& text);

}  // namespace groupsim::runs
