#pragma once

#include <QImage>
#include <QSize>

#include "canvas.h"
#include "world.h"

namespace groupsim::ui {

inline constexpr int MapWidth = 400;
inline constexpr int MapHeight = 400;

// The world drawn as 50 x 50 cells of 8 x 8 pixels, each a black ring round
// a square in its group's colour, into an image of MapWidth x MapHeight.
class MapView {
public:
    explicit MapView(const World& world);

    void DrawCell(int X, int Y);
    // Clears by drawing a rectangle as large as the window, which the image clips.
    void ClearMap(QSize windowSize);
    void DrawMap();

    Canvas& MapCanvas() { return canvas_; }
    const QImage& Image() const { return image_; }

private:
    const World& world_;
    QImage image_;
    Canvas canvas_;
};

}  // namespace groupsim::ui
