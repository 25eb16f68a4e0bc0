#include <gtest/gtest.h>

#include <QGuiApplication>

// Text drawing needs an application object; the offscreen platform lets the
// tests run without a display server.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
