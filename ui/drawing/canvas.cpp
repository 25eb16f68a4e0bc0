/*
 * Draws shapes by writing 32-bit pixels straight into the image, with integer arithmetic
 * throughout so that rounding is exact. Shapes break down into single pixels and horizontal spans,
 * and the clipping is done there; only glyphs go through QPainter. The image is held by reference
 * and has to outlive the canvas.
 */
#include "ui/drawing/canvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "ui/drawing/font_substitutes.h"

namespace groupsim::ui {
namespace {

constexpr int ScreenPixelsPerInch = 96;
constexpr int PointsPerInch = 72;

// Integer division truncates towards zero, so one is taken off when there is a remainder and the
// signs differ: -7 / 2 gives -3, corrected to -4. Without this, rounding would change direction at
// coordinate 0.
int64_t FloorDiv(int64_t n, int64_t d) { return n / d - ((n % d != 0) && ((n < 0) != (d < 0))); }
int64_t CeilDiv(int64_t n, int64_t d) { return -FloorDiv(-n, d); }

// n / d rounded to the nearest integer, halves towards +infinity; d > 0.
int RoundHalfUp(int64_t n, int64_t d) { return int(FloorDiv(2 * n + d, 2 * d)); }

QFont ToQFont(const CanvasFont& canvasFont) {
    QFont font(canvasFont.Name);
    // Qt requires a pixel size above zero, and PixelHeight starts at 0.
    font.setPixelSize(std::max(1, canvasFont.PixelHeight));
    font.setBold(canvasFont.Bold);
    font.setStyleStrategy(QFont::NoAntialias);
    // Unsmoothed glyphs need the font's full hinting to keep even spacing at small sizes.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

}  // namespace

// For example, 11 points are 14.67 pixels and become 15; 10 points are 13.33 and become 13.
int PointsToPixels(int points) { return RoundHalfUp(int64_t(points) * ScreenPixelsPerInch, PointsPerInch); }

Canvas::Canvas(QImage& image) : image_(image) {
    // Registration is process-wide, so it runs once, before any canvas can draw text, even if
    // canvases are made on several threads.
    static std::once_flag substitutesRegistered;
    std::call_once(substitutesRegistered, RegisterFontSubstitutes);
}

void Canvas::Plot(int x, int y, QRgb rgb) {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
    reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = rgb;
}

void Canvas::FillSpan(int y, int x1, int x2, QRgb rgb) {
    if (y < 0 || y >= image_.height()) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, image_.width());
    // Also catches spans wholly outside the image, whose clipped ends would give std::fill a
    // reversed range.
    if (x1 >= x2) return;
    QRgb* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
    std::fill(row + x1, row + x2, rgb);
}

void Canvas::FillRectangle(int x1, int y1, int x2, int y2, QRgb rgb) {
    for (int y = std::max(y1, 0); y < std::min(y2, image_.height()); ++y) FillSpan(y, x1, x2, rgb);
}

void Canvas::Rectangle(int x1, int y1, int x2, int y2) {
    if (x2 <= x1 || y2 <= y1) return;
    const QRgb pen = ToRgb(penColour_);
    // In a rectangle one or two pixels wide or high this interior is empty, and the border alone
    // covers it.
    FillRectangle(x1 + 1, y1 + 1, x2 - 1, y2 - 1, ToRgb(brushColour_));
    FillSpan(y1, x1, x2, pen);
    FillSpan(y2 - 1, x1, x2, pen);
    FillRectangle(x1, y1, x1 + 1, y2, pen);
    FillRectangle(x2 - 1, y1, x2, y2, pen);
}

void Canvas::LineTo(int x, int y) {
    Line(position_, {x, y}, ToRgb(penColour_));
    position_ = {x, y};
}

void Canvas::Line(QPoint from, QPoint to, QRgb rgb) {
    const int dx = to.x() - from.x();
    const int dy = to.y() - from.y();
    const bool alongX = std::abs(dx) >= std::abs(dy);
    const int steps = alongX ? std::abs(dx) : std::abs(dy);
    // Equal end points give zero steps, so nothing is drawn and nothing is divided by zero. From
    // (0, 0) to (4, 2) the y values 0, 0.5, 1 and 1.5 round to 0, 1, 1 and 2.
    for (int i = 0; i < steps; ++i) {
        if (alongX)
            Plot(from.x() + (dx > 0 ? i : -i), from.y() + RoundHalfUp(int64_t(i) * dy, steps), rgb);
        else
            Plot(from.x() + RoundHalfUp(int64_t(i) * dx, steps), from.y() + (dy > 0 ? i : -i), rgb);
    }
}

void Canvas::Polygon(std::span<const QPoint> vertices) {
    // FillPolygon dereferences the lowest and highest vertex, which an empty span lacks.
    if (vertices.empty()) return;
    FillPolygon(vertices, ToRgb(brushColour_));
    const QRgb pen = ToRgb(penColour_);
    for (size_t i = 0; i < vertices.size(); ++i) Line(vertices[i], vertices[(i + 1) % vertices.size()], pen);
}

void Canvas::FillPolygon(std::span<const QPoint> vertices, QRgb rgb) {
    const auto [lowest, highest] = std::minmax_element(vertices.begin(), vertices.end(),
                                                       [](QPoint a, QPoint b) { return a.y() < b.y(); });
    std::vector<int64_t> crossings;
    for (int y = std::max(lowest->y(), 0); y < std::min(highest->y(), image_.height()); ++y) {
        // Each edge that the row's centre line y + 0.5 crosses contributes the
        // first pixel whose centre lies on or right of the crossing.
        crossings.clear();
        for (size_t i = 0; i < vertices.size(); ++i) {
            QPoint p = vertices[i];
            QPoint q = vertices[(i + 1) % vertices.size()];
            if (p.y() > q.y()) std::swap(p, q);
            // The half-open range counts a vertex shared by two edges once, which keeps the
            // crossings even in number. It also drops horizontal edges, so dy is positive below.
            if (y < p.y() || y >= q.y()) continue;
            const int64_t dx = q.x() - p.x();
            const int64_t dy = q.y() - p.y();
            // This is ceil(crossing - 0.5) with everything multiplied by 2 * dy to stay in
            // integers. For the edge (0, 0) to (4, 4) in row 1 the crossing is at 1.5, and (0 + 3
            // * 4 - 4) / 8 gives pixel 1, whose centre lies on it.
            crossings.push_back(CeilDiv(2 * dy * p.x() + (2 * (y - p.y()) + 1) * dx - dy, 2 * dy));
        }
        std::sort(crossings.begin(), crossings.end());
        // By the even-odd rule the inside lies between the first and second crossing, the third
        // and fourth, and so on.
        for (size_t i = 0; i + 1 < crossings.size(); i += 2)
            FillSpan(y, int(crossings[i]), int(crossings[i + 1]), rgb);
    }
}

void Canvas::TextOut(int x, int y, const QString& text) {
    const QFont font = ToQFont(font_);
    const QFontMetrics metrics(font, &image_);
    // The background goes first, or it would cover the glyphs; drawText then takes the baseline,
    // hence y plus the ascent.
    FillRectangle(x, y, x + metrics.horizontalAdvance(text), y + metrics.ascent() + metrics.descent(),
                  ToRgb(brushColour_));
    QPainter painter(&image_);
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(ToRgb(font_.TextColour)));
    painter.drawText(x, y + metrics.ascent(), text);
}

}  // namespace groupsim::ui
