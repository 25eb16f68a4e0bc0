#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "model/parameters.h"

namespace groupsim::ui {

// A framed group of radio buttons under a caption, laid out in columns that
// are filled top to bottom; one item is selected, or none.
class RadioGroup : public QGroupBox {
public:
    RadioGroup(QWidget* parent, const Selection& selection, int columns);

    // The parameter the group selects.
    int WorldParams::*Field() const { return field_; }
    int ItemIndex() const { return buttons_.checkedId(); }  // -1 when none is
    void SetItemIndex(int index);                           // -1 selects none
    void SetColour(QColor colour);

    // Called when the user picks an item (not when SetItemIndex does).
    std::function<void(int index)> OnItemChosen;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOutButtons();

    QButtonGroup buttons_;
    std::vector<QRadioButton*> items_;
    int WorldParams::*field_;
    int columns_;
};

}  // namespace groupsim::ui
