// groupsim: the window.

#include <QApplication>

#include "main_window.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    groupsim::ui::TForm1 Form1;
    Form1.show();
    return application.exec();
}
