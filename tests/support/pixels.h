#pragma once

#include <QImage>
#include <QSize>
#include <map>

#include "ui/drawing/colours.h"

namespace groupsim::testing {

// Any size beyond the boxes, as the window's would be.
inline constexpr QSize WindowSize{800, 760};

inline QRgb Rgb(ui::Colour colour) { return ui::ToRgb(colour); }

inline QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }

// How many pixels of each colour the rectangle x1..x2-1 by y1..y2-1 holds.
inline std::map<QRgb, int> ColourCounts(const QImage& image, int x1, int y1, int x2, int y2) {
    std::map<QRgb, int> counts;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x) ++counts[At(image, x, y)];
    return counts;
}

inline std::map<QRgb, int> ColourCounts(const QImage& image) {
    return ColourCounts(image, 0, 0, image.width(), image.height());
}

}  // namespace groupsim::testing
