#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <span>
#include <string_view>
#include <vector>

namespace groupsim::ui {

// A framed group of radio buttons under a caption, laid out in columns that
// are filled top to bottom; exactly one item is selected.
class RadioGroup : public QGroupBox {
public:
    RadioGroup(QWidget* parent, std::string_view caption, std::span<const std::string_view> items,
               int columns);

    int ItemIndex() const { return buttons_.checkedId(); }
    void SetItemIndex(int index);
    void SetColour(QColor colour);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOutButtons();

    QButtonGroup buttons_;
    std::vector<QRadioButton*> items_;
    int columns_;
};

}  // namespace groupsim::ui
