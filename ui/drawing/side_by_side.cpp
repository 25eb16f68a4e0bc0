/*
 * Joins two pictures by copying rows of raw pixels into a shared frame, the right one starting at
 * the left one's width.
 */
#include "ui/drawing/side_by_side.h"

#include <algorithm>
#include <cstring>

namespace groupsim::ui {
namespace {

// Copies the pixels themselves: no painter, no chance of blending or scaling.
void Place(QImage& frame, const QImage& picture, int left) {
    // Four bytes a pixel make the offset below exact: a left of 400 starts at byte 1600.
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(frame.scanLine(y) + size_t(left) * sizeof(QRgb), source.constScanLine(y),
                    size_t(source.width()) * sizeof(QRgb));
}

}  // namespace

QImage SideBySide(const QImage& left, const QImage& right) {
    QImage frame(left.width() + right.width(), std::max(left.height(), right.height()), QImage::Format_RGB32);
    // A new QImage's pixels are uninitialised, so the fill comes before the copies.
    frame.fill(ToRgb(SideBySideBackground));
    Place(frame, left, 0);
    Place(frame, right, left.width());
    return frame;
}

}  // namespace groupsim::ui
