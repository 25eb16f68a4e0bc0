#pragma once

#include <QRect>
#include <QWidget>

#include "ui/drawing/colours.h"

namespace groupsim::ui {

// Which colour is which group on the map: a square of each group's colour
// with its number, and the empty cell's where the world has any.
class ColourKey : public QWidget {
public:
    explicit ColourKey(QWidget* parent);

    // Up to ten groups, in rows of four.
    void Show(int groupCount, bool emptyCells);
    // The colours of the map: the panel's or the clear palette.
    void SetPalette(PaletteName palette);
    int GroupCount() const { return groupCount_; }
    bool ShowsEmptyCells() const { return emptyCells_; }
    QSize sizeHint() const override;
    // Where the swatch of an entry lies: the groups' in order, then the empty cells'.
    static QRect SwatchRect(int entry);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int Entries() const { return groupCount_ + (emptyCells_ ? 1 : 0); }

    int groupCount_ = 0;
    bool emptyCells_ = false;
    PaletteName palette_ = PaletteName::Panel;
};

}  // namespace groupsim::ui
