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
    // Presses and releases the key `keysym` (X's names: XK_F5 is 0xffc2), with Control held where asked.
    void Key(unsigned long keysym, bool control = false, bool shift = false);

private:
    // Xlib's own name for a Display, declared here so that Xlib's macros
    // (None, Bool, Status) stay out of the Qt code that includes this.
    struct _XDisplay* display_;  // NOLINT(bugprone-reserved-identifier)
};
