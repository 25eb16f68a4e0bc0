#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

namespace groupsim::ui {

// A box that shows an image drawn elsewhere. The program's own drawing is
// put on the screen with ShowNow, which only copies the image; every other
// paint runs the box's paint handler first.
class PaintBox : public QWidget {
public:
    PaintBox(QWidget* parent, const QImage& image, QColor background);

    // Shows `image` from now on, at the next paint.
    void SetImage(const QImage& image);

    // Runs before the image is shown, on paints that are not ShowNow's.
    std::function<void()> OnPaint;

    // Puts what was drawn in `area` on the screen before returning.
    void ShowNow(const QRect& area);
    void ShowNow() { ShowNow(rect()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage* image_;
    QColor background_;
    bool ownPaint_ = false;
};

}  // namespace groupsim::ui
