/*
 * Paints a legend of numbered colour squares, four to a row. Show sets the entries and SetPalette
 * their colours; both only ask for a repaint, and paintEvent draws from the stored state.
 * SwatchRect and sizeHint share the same grid constants, so the size asked for follows the rows
 * drawn.
 */
#include "ui/window/colour_key.h"

#include <QPainter>

namespace groupsim::ui {
namespace {

constexpr int Swatch = 14;
constexpr int EntryWidth = 64;
constexpr int EntryHeight = 20;
constexpr int PerRow = 4;

}  // namespace

ColourKey::ColourKey(QWidget* parent) : QWidget(parent) { setAccessibleName(tr("Colour key")); }

void ColourKey::Show(int groupCount, bool emptyCells) {
    groupCount_ = groupCount;
    emptyCells_ = emptyCells;
    QStringList names;
    for (int g = 1; g <= groupCount; ++g) names << tr("group %1").arg(g);
    if (emptyCells) names << tr("empty cells");
    setAccessibleDescription(names.join(", "));
    setToolTip(tr("Which colour on the map is which group%1.")
                   .arg(emptyCells ? tr(", and which is an empty cell") : QString()));
    updateGeometry();
    // Placed by hand rather than by a layout, the key takes the size its entries need.
    if (!parentWidget() || !parentWidget()->layout()) resize(sizeHint());
    update();
}

void ColourKey::SetPalette(PaletteName palette) {
    palette_ = palette;
    update();
}

QRect ColourKey::SwatchRect(int entry) {
    return {(entry % PerRow) * EntryWidth, (entry / PerRow) * EntryHeight + 3, Swatch, Swatch};
}

QSize ColourKey::sizeHint() const {
    // Rounds the rows up: five groups and the empty cells are 6 entries, (6 + 3) / 4 = 2 rows, so
    // 256 by 40 pixels.
    return {PerRow * EntryWidth, ((Entries() + PerRow - 1) / PerRow) * EntryHeight};
}

void ColourKey::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int entry = 0; entry < Entries(); ++entry) {
        // The entry after the last group is the empty cells', which take colour 0.
        const int group = entry < groupCount_ ? entry + 1 : 0;
        const QRect swatch = SwatchRect(entry);
        painter.fillRect(swatch, QColor::fromRgb(ToRgb(GroupColour(uint8_t(group), palette_))));
        painter.setPen(palette().color(QPalette::WindowText));
        // An outline reaches one pixel past its rectangle's size, so it is drawn one smaller to
        // stay on the swatch.
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
        const QRect label = swatch.translated(Swatch + 4, 0).adjusted(0, -3, EntryWidth - 2 * Swatch, 3);
        painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                         group ? QString::number(group) : tr("empty"));
    }
}

}  // namespace groupsim::ui
