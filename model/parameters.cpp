/*
 * Ties the captions of each selection to the WorldParams field that stores its chosen index. An
 * item's place in its array is the stored value, so reordering items changes what the model
 * computes.
 */
#include "model/parameters.h"

namespace groupsim {
namespace {

constexpr std::string_view ConditionItems[] = {"3:dist=1.5",  "3:dist=2.3",   "3:dist=5.0", "4:equal dist",
                                               "4:polarized", "5:equal dist", "5:skewed"};
// The order must match the constants in play_mode.
constexpr std::string_view PlayModeItems[] = {"move change", "move", "change"};
constexpr std::string_view ThresholdItems[] = {"0.1", "0.3", "0.5", "0.7", "1.0", "2.0"};
// DistanceDecay switches on these indices: "2" sits at index 3, which squares the ring number.
constexpr std::string_view DistanceParItems[] = {"nb", "0", "1", "2", "3", "4"};
constexpr std::string_view ImpactDistItems[] = {"d^2", "d", "d^1/2", "d^1/4", "R U"};
// "Global" must stay at index GlobalSearch.
constexpr std::string_view SearchDistItems[] = {"3", "6", "9", "Global"};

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
        if (selection.Items[i] == caption) return static_cast<int>(i);
    // Not a valid index, so callers must test for it before storing the result in a field.
    return -1;
}

}  // namespace groupsim
