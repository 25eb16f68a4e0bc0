#pragma once

#include <memory>
#include <optional>

#include "include/groupsim_pictures.h"
#include "model/world.h"
#include "ui/drawing/evolution_chart.h"
#include "ui/drawing/gif_animation.h"
#include "ui/drawing/map_view.h"

namespace groupsim::ui {

// A run's animation, drawn as the run goes: the map and the chart kept as the
// window shows them, and a frame of the two side by side encoded at each
// phase start and each round's end. Between frames the map redraws only the
// cells whose group changed, which leaves it as the window's: the window
// redraws every cell a step changes, and a cell's pixels depend on its group
// alone.
class AnimationSession {
public:
    // The map is drawn cellPixels pixels a cell (see MapView; 0: the panel's
    // map box). Throws std::invalid_argument for a delay that GIF cannot keep
    // or a scale that CheckMapScale refuses.
    AnimationSession(ByteSink sink, int frameDelayMs, int cellPixels = GroupsimPanelCellPixels);
    AnimationSession(const AnimationSession&) = delete;
    AnimationSession& operator=(const AnimationSession&) = delete;

    // Frames are drawn in the panel's palette unless this, before the first
    // phase, names another; std::logic_error after it.
    void SetPalette(PaletteName palette);

    // Each throws std::invalid_argument for a world or column that cannot be
    // drawn (a world too large for the scale, or at a scale of its own, one
    // whose map is not the first phase's size), std::logic_error out of order,
    // and what GifAnimation throws.
    void PhaseStarted(const GroupsimWorldState& state);
    void RoundFinished(const GroupsimWorldState& state, const GroupsimChartColumn& column);
    void Finish();

private:
    void TakeCounts(const GroupsimWorldState& state);
    void AddFrame();

    ByteSink sink_;
    int frameDelayMs_;
    int cellPixels_;
    PaletteName palette_ = PaletteName::Panel;
    std::unique_ptr<World> world_;
    // Made at the first phase, whose world's size sizes it at a scale of its own.
    std::optional<MapView> map_;
    EvolutionChart chart_;
    // Made at the first phase, which tells the groups whose colours it declares.
    std::optional<GifAnimation> animation_;
};

}  // namespace groupsim::ui
