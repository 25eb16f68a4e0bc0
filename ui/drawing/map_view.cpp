#include "ui/drawing/map_view.h"

#include <algorithm>
#include <array>

namespace groupsim::ui {
namespace {

// Below five pixels a side a cell's ring would leave too little of its colour to see.
constexpr int SmallestRingedCell = 5;

}  // namespace

MapView::MapView(const World& world, int cellPixels, PaletteName palette)
    : world_(world),
      cellPixels_(cellPixels),
      palette_(palette),
      image_(ImageSize(world.Width(), world.Height(), cellPixels), QImage::Format_RGB32),
      canvas_(image_) {
    image_.fill(ToRgb(clBlack));  // the box's own colour, shown before anything is drawn
}

QSize MapView::ImageSize(int width, int height, int cellPixels) {
    if (cellPixels == 0) return {MapWidth, MapHeight};
    return {width * cellPixels, height * cellPixels};
}

// Cells are square: pixels per cell is the number given, or else MapWidth div
// the longer side, or, for a side longer than MapWidth, the fraction
// MapWidth / side, with cell n starting at the first pixel at or after n
// times it. The count is from the world's first pixel, not the image's.
int MapView::Start(int cells) const {
    if (cellPixels_ > 0) return cells * cellPixels_;
    const int side = std::max(world_.Width(), world_.Height());
    if (side <= MapWidth) return cells * (MapWidth / side);
    return int((int64_t(cells) * MapWidth + side - 1) / side);
}

// Centred: a margin of an odd number of pixels has its extra pixel on the right or at the bottom.
QRect MapView::WorldRect() const {
    const QSize size(Start(world_.Width()), Start(world_.Height()));
    return QRect(QPoint((image_.width() - size.width()) / 2, (image_.height() - size.height()) / 2), size);
}

QRect MapView::CellRect(int X, int Y) const {
    const QRect cell(QPoint(Start(X - 1), Start(Y - 1)), QPoint(Start(X) - 1, Start(Y) - 1));
    return cell.translated(WorldRect().topLeft());
}

void MapView::DrawCell(int X, int Y) {
    const Palette& palette = PaletteOf(palette_);
    const Colour colour = palette.Groups[size_t(world_.Grid[X][Y].Group)];
    const QRect cell = CellRect(X, Y);
    canvas_.SetPenColour(cell.width() >= SmallestRingedCell ? palette.Ring : colour);
    canvas_.SetBrushColour(colour);
    canvas_.Rectangle(cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1);
}

void MapView::ClearMap(QSize windowSize) {
    const Palette& palette = PaletteOf(palette_);
    const QRect world = WorldRect();
    if (world != image_.rect()) {
        canvas_.SetPenColour(palette.Margin);
        canvas_.SetBrushColour(palette.Margin);
        canvas_.Rectangle(0, 0, windowSize.width(), windowSize.height());
    }
    canvas_.SetPenColour(palette.Groups[0]);
    canvas_.SetBrushColour(palette.Groups[0]);
    canvas_.Rectangle(world.left(), world.top(), world.right() + 1, world.bottom() + 1);
}

void MapView::SetPalette(PaletteName palette, QSize windowSize) {
    palette_ = palette;
    ClearMap(windowSize);
    DrawMap();
}

void MapView::DrawMap() {
    if (Start(1) >= SmallestRingedCell) {
        for (int X = 1; X <= world_.Width(); ++X)
            for (int Y = 1; Y <= world_.Height(); ++Y) DrawCell(X, Y);
        return;
    }
    // Cells too small for a ring are plain squares that share no pixel, so
    // each pixel takes the colour of the one cell whose span holds it: the
    // same pixels as a rectangle a cell, without a call for every cell of a
    // large world, most of which no pixel shows.
    const QRect world = WorldRect();
    const std::vector<int> columns = CellsOfPixels(world_.Width(), world.width());
    const std::vector<int> rows = CellsOfPixels(world_.Height(), world.height());
    std::array<QRgb, MaxGroups + 1> colours{};
    for (size_t g = 0; g < colours.size(); ++g) colours[g] = ToRgb(PaletteOf(palette_).Groups[g]);
    for (size_t y = 0; y < rows.size(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(world.top() + int(y))) + world.left();
        for (size_t x = 0; x < columns.size(); ++x) line[x] = colours[world_.Grid[columns[x]][rows[y]].Group];
    }
}

std::vector<int> MapView::CellsOfPixels(int cells, int pixels) const {
    std::vector<int> cellOf(size_t(std::min(Start(cells), pixels)));
    for (int n = 1; n <= cells; ++n)
        for (int p = Start(n - 1); p < Start(n) && p < int(cellOf.size()); ++p) cellOf[size_t(p)] = n;
    return cellOf;
}

}  // namespace groupsim::ui
