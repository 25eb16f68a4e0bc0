#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

namespace groupsim::ui {

// A box that shows an image drawn elsewhere. Paints come from two sources:
// the system asks for one when the window is exposed, which runs the box's
// paint handler; the program's own drawing is shown at once with
// ShowNow, which only copies the image to the screen.
class PaintBox : public QWidget {
public:
    PaintBox(QWidget* parent, const QImage& image, QColor background);

    // Runs before the image is shown, on paints the system asked for.
    std::function<void()> OnPaint;

    // Puts what was drawn in `area` on the screen before returning.
    void ShowNow(const QRect& area);
    void ShowNow() { ShowNow(rect()); }

    // Set while the window handles an exposure, the only time the system asks for paints.
    static void SetSystemPaint(bool on) { systemPaint_ = on; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& image_;
    QColor background_;
    bool ownPaint_ = false;
    static inline bool systemPaint_ = false;
};

}  // namespace groupsim::ui
