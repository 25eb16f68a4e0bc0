/*
 * Reads pixels back from the X server and injects mouse and keyboard input through the XTest
 * extension, over one connection held from construction to destruction. Xlib only queues the fake
 * input, so each input method ends with a flush that sends it. Both ways of reading set the top
 * byte to 0xFF, so that a pixel compares equal with an opaque qRgb value.
 */
#include "tests/ui/window/x_screen.h"

// Xlib defines macros (Bool, Status, None, ...) that Qt's headers must not see.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

XScreen::XScreen() : display_(XOpenDisplay(nullptr)) {}

XScreen::~XScreen() {
    if (display_) XCloseDisplay(display_);
}

QImage XScreen::Grab() {
    const Window root = DefaultRootWindow(display_);
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, root, &attributes);
    // The image belongs to the caller and has to be released with XDestroyImage.
    XImage* shot = XGetImage(display_, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    QImage image(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            image.setPixel(x, y, QRgb(XGetPixel(shot, x, y)) | 0xFF000000);
    XDestroyImage(shot);
    return image;
}

QRgb XScreen::Pixel(QPoint global) {
    XImage* shot =
        XGetImage(display_, DefaultRootWindow(display_), global.x(), global.y(), 1, 1, AllPlanes, ZPixmap);
    const QRgb pixel = QRgb(XGetPixel(shot, 0, 0)) | 0xFF000000;
    XDestroyImage(shot);
    return pixel;
}

void XScreen::Click(QPoint global) {
    // Screen -1 means the one the pointer is on. The motion goes first because a button event
    // carries no position.
    XTestFakeMotionEvent(display_, -1, global.x(), global.y(), 0);
    XTestFakeButtonEvent(display_, 1, True, 0);
    XTestFakeButtonEvent(display_, 1, False, 0);
    XFlush(display_);
}

void XScreen::Key(unsigned long keysym, bool control, bool shift) {
    const auto press = [this](unsigned long key, bool down) {
        // XTest takes keycodes, which carry no modifiers, so a shifted symbol needs `shift` as
        // well.
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), down ? True : False, 0);
    };
    if (control) press(XK_Control_L, true);
    if (shift) press(XK_Shift_L, true);
    press(keysym, true);
    press(keysym, false);
    if (shift) press(XK_Shift_L, false);
    if (control) press(XK_Control_L, false);
    XFlush(display_);
}
