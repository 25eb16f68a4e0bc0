#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "model/world.h"

namespace groupsim {

struct Scenario;
struct InitialWorld;

// The selections of the parameter panel, each the 0-based index of the
// selected item, and what groupsim-cli can set beyond the panel. The
// defaults of the latter are the panel's model.
struct WorldParams {
    int Condition = 0;
    int PlayMode = 2;
    int DistancePar = 5;
    int ImpactDist = 1;
    int ThresholdItem = 2;
    int SearchDist = 2;

    int Width = WorldSize;
    int Height = WorldSize;
    double Vacancy = 0.0;                   // the share of empty cells, 0 <= Vacancy < 1
    std::optional<double> Threshold{};      // any threshold, in place of ThresholdItem's
    int MaxRounds = groupsim::MaxRounds;    // the round limit of each phase
    const Scenario* OwnScenario = nullptr;  // in place of Condition's; its owner outlives every run
    // In place of the drawn places and groups of the first set-up, of the size
    // Width x Height; its owner outlives every run.
    const InitialWorld* OwnWorld = nullptr;
};

namespace play_mode {
inline constexpr int MoveChange = 0;
inline constexpr int Move = 1;
inline constexpr int Change = 2;
}  // namespace play_mode

inline constexpr int GlobalSearch = 3;  // the "Global" item of SearchDist

// An item of a radio group: its caption and what the model takes from it,
// a threshold's value or, for the other selections, the item's index.
struct SelectionItem {
    std::string_view Caption;
    double Value;
};

// One radio group of the panel: its caption, its items and the field of
// WorldParams it selects. The window builds its panel from this table and
// groupsim-cli its options.
struct Selection {
    std::string_view Caption;
    std::span<const SelectionItem> Items;
    int WorldParams::*Field;
};

const std::array<Selection, 6>& Selections();

// Index of the item whose caption is exactly `caption`, or -1.
int ItemIndex(const Selection& selection, std::string_view caption);

// The threshold that `params` give: their own, or that of the panel's item.
double ThresholdOf(const WorldParams& params);

}  // namespace groupsim
