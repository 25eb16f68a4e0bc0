#pragma once

#include <array>
#include <span>
#include <string_view>

namespace groupsim {

// The selections of the parameter panel, each the 0-based index of the
// selected item.
struct WorldParams {
    int Condition = 0;
    int PlayMode = 2;
    int DistancePar = 5;
    int ImpactDist = 1;
    int ThresholdItem = 2;
    int SearchDist = 2;
};

namespace play_mode {
inline constexpr int MoveChange = 0;
inline constexpr int Move = 1;
inline constexpr int Change = 2;
}  // namespace play_mode

inline constexpr int GlobalSearch = 3;  // the "Global" item of SearchDist

// One radio group of the panel: its caption, its items and the field of
// WorldParams it selects. The window builds its panel from this table and
// groupsim-cli its options.
struct Selection {
    std::string_view Caption;
    std::span<const std::string_view> Items;
    int WorldParams::*Field;
};

const std::array<Selection, 6>& Selections();

// Index of the item whose caption is exactly `caption`, or -1.
int ItemIndex(const Selection& selection, std::string_view caption);

}  // namespace groupsim
