/*
 * Paints the program's pictures in code, so no image files are loaded. A button picture starts as
 * a drawing function taking a painter and an enabled flag; Icon() runs it twice through Draw() and
 * files the results as the normal and disabled looks. The window icon goes another way:
 * MapCorner() paints it afresh at four sizes rather than scaling one picture. Pixmaps need a
 * living application object, so these functions must be called after it is made.
 */
#include "ui/window/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <functional>

#include "ui/drawing/colours.h"

namespace groupsim::ui {
namespace {

constexpr int Size = 18;

using Drawing = std::function<void(QPainter&, bool enabled)>;

QPixmap Draw(const Drawing& drawing, bool enabled) {
    QPixmap pixmap(Size, Size);
    // A new pixmap's contents are undefined, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing(painter, enabled);
    return pixmap;
}

QIcon Icon(const Drawing& drawing) {
    QIcon icon;
    icon.addPixmap(Draw(drawing, true), QIcon::Normal);
    icon.addPixmap(Draw(drawing, false), QIcon::Disabled);
    return icon;
}

void DrawCheckMark(QPainter& painter, bool enabled) {
    QPainterPath tick;
    tick.moveTo(2, 9);
    tick.lineTo(7, 14.5);
    tick.lineTo(16, 3);
    painter.setPen(QPen(enabled ? QColor(0, 128, 0) : QColor(128, 128, 128), 3.2, Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.drawPath(tick);
}

// A door frame with the door swung open towards the viewer.
void DrawOpenDoor(QPainter& painter, bool enabled) {
    const QColor frame = enabled ? QColor(96, 64, 32) : QColor(128, 128, 128);
    const QColor door = enabled ? QColor(204, 153, 51) : QColor(192, 192, 192);
    const QColor inside = enabled ? QColor(24, 24, 24) : QColor(160, 160, 160);
    painter.setPen(QPen(frame, 1));
    painter.setBrush(inside);
    painter.drawRect(QRectF(5.5, 1.5, 9, 15));
    // The hinge side runs from y 1.5 to 16.5 at x 5.5, the left edge of the frame above (1.5 +
    // 15), so door and frame meet.
    const QPointF leaf[] = {{5.5, 1.5}, {1.5, 3.5}, {1.5, 17.5}, {5.5, 16.5}};
    painter.setBrush(door);
    painter.drawPolygon(leaf, 4);
    painter.setBrush(frame);
    painter.drawEllipse(QPointF(3, 10), 0.8, 0.8);
}

// Four by four cells, each a black ring round a square of its group's colour.
QPixmap MapCorner(int size) {
    static constexpr Colour cells[4][4] = {{clBlue, clBlue, clSkyBlue, clAqua},
                                           {clBlue, clYellow, clSkyBlue, clAqua},
                                           {clYellow, clYellow, clBlue, clAqua},
                                           {clYellow, clBlue, clBlue, clBlue}};
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::black);
    QPainter painter(&pixmap);
    // At size 16 a cell is 4 pixels with a ring of 1, leaving a 2-pixel square; at 128 it is 32
    // with a ring of 4, leaving 24. Without the minimum of 1, size 16 would have no ring.
    const int cell = size / 4, ring = std::max(1, size / 32);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            painter.fillRect(x * cell + ring, y * cell + ring, cell - 2 * ring, cell - 2 * ring,
                             QColor::fromRgb(ToRgb(cells[y][x])));
    return pixmap;
}

}  // namespace

QIcon WindowIcon() {
    QIcon icon;
    for (int size : {16, 32, 64, 128}) icon.addPixmap(MapCorner(size));
    return icon;
}

QIcon CheckMarkIcon() { return Icon(DrawCheckMark); }
QIcon OpenDoorIcon() { return Icon(DrawOpenDoor); }

}  // namespace groupsim::ui
