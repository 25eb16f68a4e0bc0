#include "ui/window/destroyed_window_watch.h"

#include <xcb/xproto.h>

#include <QCoreApplication>

namespace groupsim::ui {

DestroyedWindowWatch::DestroyedWindowWatch(const QWidget& window) : window_(window) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

DestroyedWindowWatch::~DestroyedWindowWatch() { QCoreApplication::instance()->removeNativeEventFilter(this); }

bool DestroyedWindowWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks events that another client sent.
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    // exit() rather than quit(): quit() would first close the window, which is gone.
    if (window_.internalWinId() != 0 && destroyed->window == window_.internalWinId())
        QCoreApplication::exit(0);
    return false;
}

}  // namespace groupsim::ui
