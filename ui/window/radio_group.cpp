#include "ui/window/radio_group.h"

#include <QFontMetrics>

#include "runs/options/model_options.h"
#include "runs/options/selection_options.h"

namespace groupsim::ui {
namespace {

// The plain words of the table of options for the selection of `field`.
QString DescriptionOf(int WorldParams::*field) {
    for (const runs::SelectionOption& selection : runs::SelectionOptions())
        if (selection.Field == field)
            if (const runs::ModelOption* option = runs::FindModelOption(selection.Name))
                return QString::fromUtf8(option->Description.data(), qsizetype(option->Description.size()));
    return {};
}

}  // namespace

RadioGroup::RadioGroup(QWidget* parent, const Selection& selection, int columns)
    : QGroupBox(QString::fromUtf8(selection.Caption.data(), qsizetype(selection.Caption.size())), parent),
      field_(selection.Field),
      columns_(columns) {
    for (const SelectionItem& item : selection.Items) {
        auto* button =
            new QRadioButton(QString::fromUtf8(item.Caption.data(), qsizetype(item.Caption.size())), this);
        buttons_.addButton(button, int(items_.size()));
        items_.push_back(button);
    }
    const QString description = DescriptionOf(field_);
    setToolTip(description);
    for (QRadioButton* button : items_) button->setToolTip(description);
    connect(&buttons_, &QButtonGroup::idClicked, this, [this](int index) {
        if (OnItemChosen) OnItemChosen(index);
    });
}

void RadioGroup::SetItemIndex(int index) {
    if (index >= 0) {
        items_.at(size_t(index))->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked.
    buttons_.setExclusive(false);
    for (QRadioButton* item : items_) item->setChecked(false);
    buttons_.setExclusive(true);
}

void RadioGroup::SetColour(QColor colour) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colour);
    colours.setColor(QPalette::Button, colour);
    setPalette(colours);
    setAutoFillBackground(true);
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    LayOutButtons();
}

// Below the caption the box is shared out evenly: each column takes an
// equal width and each row an equal height. A box too low for its buttons
// shows none of them.
void RadioGroup::LayOutButtons() {
    // Rounded up so that a short last column still fits: 5 items in 2 columns give 3 rows, and
    // index 4 lands in column 1, row 1.
    const int rows = (int(items_.size()) + columns_ - 1) / columns_;
    const int top = QFontMetrics(font()).height();
    const int margin = 6;
    const int rowHeight = (height() - top - 2) / rows;
    const int columnWidth = (width() - 2 * margin) / columns_;
    for (size_t i = 0; i < items_.size(); ++i) {
        QRadioButton* button = items_[i];
        const int column = int(i) / rows, row = int(i) % rows;
        // Half the preferred height is enough: with a hint of 20, rows of 10 show their buttons
        // and rows of 9 do not.
        button->setVisible(rowHeight >= button->sizeHint().height() / 2);
        button->setGeometry(margin + column * columnWidth, top + row * rowHeight, columnWidth, rowHeight);
    }
}

}  // namespace groupsim::ui
