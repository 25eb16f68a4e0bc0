#include "map_view.h"

namespace groupsim::ui {
namespace {

// Fixed here rather than derived from MapWidth: the box is sized to fit the cells.
constexpr int CellSize = 8;

}  // namespace

MapView::MapView(const World& world)
    : world_(world), image_(MapWidth, MapHeight, QImage::Format_RGB32), canvas_(image_) {
    image_.fill(ToRgb(clBlack));  // the box's own colour, shown before anything is drawn
}

void MapView::DrawCell(int X, int Y) {
    canvas_.SetPenColour(clBlack);
    canvas_.SetBrushColour(GroupColour(uint8_t(world_.Grid[X][Y].Group)));
    canvas_.Rectangle((X - 1) * CellSize, (Y - 1) * CellSize, X * CellSize, Y * CellSize);
}

void MapView::ClearMap(QSize windowSize) {
    canvas_.SetPenColour(clBlack);
    canvas_.SetBrushColour(clBlack);
    canvas_.Rectangle(0, 0, windowSize.width(), windowSize.height());
}

void MapView::DrawMap() {
    for (int X = 1; X <= WorldSize; ++X)
        for (int Y = 1; Y <= WorldSize; ++Y) DrawCell(X, Y);
}

}  // namespace groupsim::ui
