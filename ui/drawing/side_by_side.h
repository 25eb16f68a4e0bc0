#pragma once

#include <QImage>

#include "ui/drawing/colours.h"

namespace groupsim::ui {

// Fills what neither picture covers. White is already among the chart's
// colours, so the background adds nothing to an animation's palette.
inline constexpr Colour SideBySideBackground = clWhite;

// One RGB32 image with `left` and `right` side by side, touching and aligned
// at the top, as tall as the taller: the map and the chart as one animation frame.
QImage SideBySide(const QImage& left, const QImage& right);

}  // namespace groupsim::ui
