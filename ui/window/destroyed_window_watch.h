#pragma once

#include <QAbstractNativeEventFilter>
#include <QWidget>

namespace groupsim::ui {

// Ends the application when the X server destroys the native window of
// `window` from outside (a client such as `xdotool windowclose` destroys it
// without asking). Qt takes no note of that, and a program whose only
// window is gone would run on forever. A run goes on between events, so the
// notice ends the program at once, a run too. Other platforms' events pass
// untouched.
class DestroyedWindowWatch : public QAbstractNativeEventFilter {
public:
    explicit DestroyedWindowWatch(const QWidget& window);
    ~DestroyedWindowWatch() override;
    DestroyedWindowWatch(const DestroyedWindowWatch&) = delete;
    DestroyedWindowWatch& operator=(const DestroyedWindowWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    const QWidget& window_;
};

}  // namespace groupsim::ui
