#pragma once

#include <QImage>
#include <QPoint>
#include <QRgb>

// A connection of our own to the X server: it sees what the server shows
// and can act as the user, from any thread, also while the window's thread
// is busy.
class XScreen {
public:
    XScreen();
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    QImage Grab();
    QRgb Pixel(QPoint global);
    void Click(QPoint global);

private:
    struct _XDisplay* display_;
};
