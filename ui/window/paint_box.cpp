#include "ui/window/paint_box.h"

#include <QPaintEvent>
#include <QPainter>

namespace groupsim::ui {

PaintBox::PaintBox(QWidget* parent, const QImage& image, QColor background)
    : QWidget(parent), image_(&image), background_(background) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The same colours whether or not the window is active, so that
    // activation alone never asks for a paint.
    QPalette same = palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = QPalette::ColorRole(role);
        same.setColor(QPalette::Inactive, r, same.color(QPalette::Active, r));
    }
    setPalette(same);
}

void PaintBox::SetImage(const QImage& image) {
    image_ = &image;
    update();
}

void PaintBox::ShowNow(const QRect& area) {
    ownPaint_ = true;
    repaint(area);
    ownPaint_ = false;
}

void PaintBox::paintEvent(QPaintEvent* event) {
    if (!ownPaint_ && OnPaint) OnPaint();
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, background_);
    painter.drawImage(area.topLeft(), *image_, area);
}

}  // namespace groupsim::ui
