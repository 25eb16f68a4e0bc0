#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include "model/world.h"
#include "ui/drawing/canvas.h"

namespace groupsim::ui {

inline constexpr int MapWidth = 400;
inline constexpr int MapHeight = 400;

// The world drawn into an image of MapWidth x MapHeight, each cell a black
// ring round a square in its group's colour: the panel's 50 x 50 world in
// cells of 8 x 8 pixels. A larger world gets smaller square cells, as large
// as fit; one too small for its ring is a plain square, and a world of more
// than MapWidth cells a side shows one cell per pixel, sampled.
class MapView {
public:
    explicit MapView(const World& world);

    void DrawCell(int X, int Y);
    // The pixels that show cell (X, Y); empty for a cell that no pixel shows.
    QRect CellRect(int X, int Y) const;
    // Clears by drawing a rectangle as large as the window, which the image clips.
    void ClearMap(QSize windowSize);
    void DrawMap();

    Canvas& MapCanvas() { return canvas_; }
    const QImage& Image() const { return image_; }

private:
    // The pixels [Start(n - 1), Start(n)) show cells n of a row or column.
    int Start(int cells) const;

    const World& world_;
    QImage image_;
    Canvas canvas_;
};

}  // namespace groupsim::ui
