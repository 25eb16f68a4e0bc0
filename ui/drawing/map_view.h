#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <vector>

#include "model/world.h"
#include "ui/drawing/canvas.h"

namespace groupsim::ui {

inline constexpr int MapWidth = 400;
inline constexpr int MapHeight = 400;

// The world drawn into an image of MapWidth x MapHeight, each cell a ring
// round a square in its group's colour: the panel's 50 x 50 world in cells
// of 8 x 8 pixels. A larger world gets smaller square cells, as large as
// whole pixels allow; one too small for its ring is a plain square, and a
// world of more than MapWidth cells a side shows one cell per pixel, sampled.
// A world that leaves pixels of the box over is centred in them, drawn in the
// palette's margin colour, so that they do not read as empty cells.
// Given cellPixels N, the world is drawn whole instead, N x N pixels a cell
// (ringed as above from five pixels), into an image of its own size.
class MapView {
public:
    // cellPixels 0 is the panel's box; with N > 0 the image is sized for the
    // world as it stands, which then keeps its size.
    explicit MapView(const World& world, int cellPixels = 0, PaletteName palette = PaletteName::Panel);

    // Draws the map again in `palette`, clearing it as ClearMap does, and all later drawing.
    void SetPalette(PaletteName palette, QSize windowSize);
    PaletteName CurrentPalette() const { return palette_; }

    // The image of a map of width x height cells.
    static QSize ImageSize(int width, int height, int cellPixels);

    void DrawCell(int X, int Y);
    // The pixels that show cell (X, Y); empty for a cell that no pixel shows.
    QRect CellRect(int X, int Y) const;
    // The pixels that show the world; the rest of the image is its margin.
    QRect WorldRect() const;
    // Clears the world's pixels to the empty cells' colour and, when the
    // world leaves a margin, the rest with a rectangle as large as the
    // window, which the image clips, to the margin's.
    void ClearMap(QSize windowSize);
    void DrawMap();

    Canvas& MapCanvas() { return canvas_; }
    const QImage& Image() const { return image_; }

private:
    // The pixels [Start(n - 1), Start(n)) show cells n of a row or column.
    int Start(int cells) const;
    // For each of the first `pixels` pixels of a row (or column) of `cells`
    // cells, the cell that shows on it; shorter where the cells end first.
    std::vector<int> CellsOfPixels(int cells, int pixels) const;

    const World& world_;
    int cellPixels_;
    PaletteName palette_;
    QImage image_;
    Canvas canvas_;
};

}  // namespace groupsim::ui
