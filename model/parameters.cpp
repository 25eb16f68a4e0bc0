/*
 * Ties each radio group's captions and values to the WorldParams field it selects, so that one
 * table serves every lookup by caption. ThresholdOf turns the threshold selection, or the override
 * in its place, into a number.
 */
#include "model/parameters.h"

namespace groupsim {
namespace {

constexpr SelectionItem ConditionItems[] = {{"3:dist=1.5", 0},   {"3:dist=2.3", 1},  {"3:dist=5.0", 2},
                                            {"4:equal dist", 3}, {"4:polarized", 4}, {"5:equal dist", 5},
                                            {"5:skewed", 6}};
constexpr SelectionItem PlayModeItems[] = {
    {"move change", play_mode::MoveChange}, {"move", play_mode::Move}, {"change", play_mode::Change}};
// Only here is Value not the item's position: the default ThresholdItem of 2 gives 0.5.
constexpr SelectionItem ThresholdItems[] = {{"0.1", 0.1}, {"0.3", 0.3}, {"0.5", 0.5},
                                            {"0.7", 0.7}, {"1.0", 1.0}, {"2.0", 2.0}};
// Captions run one behind the stored index: "4" is item 5, the default.
constexpr SelectionItem DistanceParItems[] = {{"nb", 0}, {"0", 1}, {"1", 2}, {"2", 3}, {"3", 4}, {"4", 5}};
constexpr SelectionItem ImpactDistItems[] = {{"d^2", 0}, {"d", 1}, {"d^1/2", 2}, {"d^1/4", 3}, {"R U", 4}};
// "Global" must stay at position GlobalSearch (3), as the field holds an index.
constexpr SelectionItem SearchDistItems[] = {{"3", 0}, {"6", 1}, {"9", 2}, {"Global", GlobalSearch}};

}  // namespace

const std::array<Selection, 6>& Selections() {
    static const std::array<Selection, 6> selections = {{
        {"Condition", ConditionItems, &WorldParams::Condition},
        {"Play Mode", PlayModeItems, &WorldParams::PlayMode},
        {"Threshold", ThresholdItems, &WorldParams::ThresholdItem},
        {"Distance Par", DistanceParItems, &WorldParams::DistancePar},
        {"impact(dist)", ImpactDistItems, &WorldParams::ImpactDist},
        {"SearchDist", SearchDistItems, &WorldParams::SearchDist},
    }};
    return selections;
}

int ItemIndex(const Selection& selection, std::string_view caption) {
    for (size_t i = 0; i < selection.Items.size(); ++i)
        if (selection.Items[i].Caption == caption) return static_cast<int>(i);
    return -1;
}

double ThresholdOf(const WorldParams& params) {
    // An override of 0.0 still counts, as presence is tested, not value; otherwise ThresholdItem
    // must lie in 0..5.
    return params.Threshold ? *params.Threshold : ThresholdItems[params.ThresholdItem].Value;
}

}  // namespace groupsim
