#pragma once

#include <QImage>
#include <QSize>

#include "include/groupsim_pictures.h"
#include "model/world.h"
#include "ui/drawing/colours.h"

namespace groupsim::ui {

// No window here: any size beyond both boxes clears them the same way.
inline constexpr QSize HeadlessWindowSize{800, 800};

struct Pictures {
    QImage Map;
    QImage Chart;
};

// The map and the chart as a run that ended with the request's world left
// them: a full redraw of the final world is what the map shows, since every
// step redraws the cells it changed; the chart is its frame with the recorded
// columns drawn over it in order. The map is drawn at the request's scale,
// both in its palette; std::invalid_argument for a scale that CheckMapScale
// refuses or a palette that CheckedPalette does.
Pictures ReplayPictures(const GroupsimPictureRequest& request);

// The palette that a caller of the C interface names; std::invalid_argument
// for a number that names none.
PaletteName CheckedPalette(int32_t palette);

// Throws std::invalid_argument unless a map of width x height cells can be
// drawn cellPixels pixels a cell: the panel's scale, or one within the
// limits of groupsim_pictures.h.
void CheckMapScale(int width, int height, int cellPixels);

// Puts the column's counts where the chart reads them: after the round in
// GroupStats row 1, before it in row 2.
void SetColumnCounts(World& world, const GroupsimChartColumn& column);

}  // namespace groupsim::ui
