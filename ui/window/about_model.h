#pragma once

#include <QString>
#include <QWidget>

namespace groupsim::ui {

class MainWindow;

// Help → About the model, in plain words for someone who has never seen the
// model: what it does, what each setting means (from the table of options),
// how to read the map, the charts, the monitors and the log, and things to
// try in the window. HTML, for a rich-text view.
QString AboutTheModel();

// Opens AboutTheModel in a window of its own beside `parent`, which stays usable.
void ShowAboutTheModel(QWidget* parent);

// Gives each of the panel's own controls a tooltip that says, in plain words,
// what it is for: the map, the chart, the boxes, the log and the buttons.
void ExplainPanel(const MainWindow& window);

}  // namespace groupsim::ui
