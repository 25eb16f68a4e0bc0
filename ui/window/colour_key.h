#pragma once

#include <QWidget>

namespace groupsim::ui {

// Which colour is which group on the map: a square of each group's colour
// with its number, and the empty cell's where the world has any.
class ColourKey : public QWidget {
public:
    explicit ColourKey(QWidget* parent);

    // Up to ten groups, in rows of four.
    void Show(int groupCount, bool emptyCells);
    int GroupCount() const { return groupCount_; }
    bool ShowsEmptyCells() const { return emptyCells_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int Entries() const { return groupCount_ + (emptyCells_ ? 1 : 0); }

    int groupCount_ = 0;
    bool emptyCells_ = false;
};

}  // namespace groupsim::ui
