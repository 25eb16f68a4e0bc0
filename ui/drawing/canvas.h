#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <span>

#include "ui/drawing/colours.h"

namespace groupsim::ui {

// Sizes given in points are turned into pixels at the 96 pixels per inch of
// the screen the pictures were laid out on, rounded to the nearest pixel.
int PointsToPixels(int points);

struct CanvasFont {
    QString Name;
    int PixelHeight = 0;  // the em height, without the font's internal leading
    bool Bold = false;
    Colour TextColour = clBlack;

    void SetSize(int points) { PixelHeight = PointsToPixels(points); }
};

// Draws into an image with exact, unsmoothed pixel rules, so that a picture
// is the same on every machine. Pen, brush and font persist between calls;
// everything is clipped to the image.
//
// Coordinates name pixels; (x, y) is the pixel in column x, row y.
// - Rectangle(x1, y1, x2, y2) covers x1..x2-1 by y1..y2-1: its outermost
//   pixels in the pen colour, the rest in the brush colour. An empty or
//   inverted rectangle draws nothing.
// - A line from a to b steps one pixel at a time along its longer axis,
//   from a up to but not including b. At each step the other coordinate is
//   the ideal line's value rounded to the nearest integer, halves upwards
//   (towards larger x or y). The rounding does not depend on the direction,
//   so a line drawn back from b to a covers the same pixels but a instead of b.
// - A polygon is filled with the brush and then outlined with the pen. The
//   fill takes each pixel whose centre (x + 0.5, y + 0.5) lies inside the
//   polygon by the even-odd rule; a centre exactly on an edge belongs to the
//   area on the edge's right (no centre can lie on a horizontal edge), so
//   polygons that share an edge share no filled pixel and leave no gap. The outline is the closed chain of
//   lines through the vertices in order; as each line leaves out only its end point, which the next line
//   starts from, every vertex is drawn.
// - TextOut(x, y, text) puts the top-left corner of the text's cell (its
//   advance width by ascent plus descent) at (x, y), fills the cell with the
//   brush colour and draws the glyphs in the font colour, unsmoothed.
class Canvas {
public:
    explicit Canvas(QImage& image);

    void SetPenColour(Colour colour) { penColour_ = colour; }
    void SetBrushColour(Colour colour) { brushColour_ = colour; }
    Colour PenColour() const { return penColour_; }
    Colour BrushColour() const { return brushColour_; }
    CanvasFont& Font() { return font_; }

    void Rectangle(int x1, int y1, int x2, int y2);
    void MoveTo(int x, int y) { position_ = {x, y}; }
    // Draws from the pen position to (x, y) and moves the pen position there.
    void LineTo(int x, int y);
    void Polygon(std::span<const QPoint> vertices);
    void TextOut(int x, int y, const QString& text);

private:
    void Plot(int x, int y, QRgb rgb);
    void FillSpan(int y, int x1, int x2, QRgb rgb);  // x1..x2-1
    void FillRectangle(int x1, int y1, int x2, int y2, QRgb rgb);
    void Line(QPoint from, QPoint to, QRgb rgb);
    void FillPolygon(std::span<const QPoint> vertices, QRgb rgb);

    QImage& image_;
    Colour penColour_ = clBlack;
    Colour brushColour_ = clWhite;
    CanvasFont font_;
    QPoint position_;
};

}  // namespace groupsim::ui
