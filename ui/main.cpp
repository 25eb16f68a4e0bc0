// groupsim: the window.

#include <QApplication>

#include "main_window.h"

int main(int argc, char** argv) {
    // Qt needs the application object before any widget is constructed.
    QApplication application(argc, argv);
    groupsim::ui::MainWindow window;
    window.show();
    return application.exec();
}
