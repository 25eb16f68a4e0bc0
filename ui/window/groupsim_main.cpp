// groupsim: the window.

#include <QApplication>

#include "ui/window/destroyed_window_watch.h"
#include "ui/window/main_window.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    groupsim::ui::MainWindow window;
    const groupsim::ui::DestroyedWindowWatch watch(window);
    window.show();
    return application.exec();
}
