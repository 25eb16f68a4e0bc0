/*
 * Pins down, pixel by pixel, how Canvas draws rectangles, lines, polygons and text into a QImage.
 * The fixture pairs a small image with a canvas on it, in three distinct colours for background,
 * pen and brush, so a pixel's colour tells whether it was left alone, outlined or filled. Tests
 * draw through the canvas and read the image directly, either against a rule for every pixel or as
 * the set of pixels in one colour. The text test uses a larger image of its own, and the last two
 * check font substitution and the conversion of points to pixels.
 */
#include "ui/drawing/canvas.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "tests/support/pixels.h"

namespace groupsim::ui {
namespace {

using testing::At;
using testing::Rgb;

constexpr Colour Background = clMedGray;

class CanvasTest : public ::testing::Test {
protected:
    CanvasTest() : image_(12, 10, QImage::Format_RGB32), canvas_(image_) {
        image_.fill(Rgb(Background));
        canvas_.SetPenColour(clNavy);
        canvas_.SetBrushColour(clYellow);
    }

    // Compares every pixel with the colour `expected` gives for it.
    void ExpectPicture(const std::function<Colour(int x, int y)>& expected) const {
        // The assertion leaves this function at the first wrong pixel, so one bad shape gives one
        // message and not up to 120.
        for (int y = 0; y < image_.height(); ++y)
            for (int x = 0; x < image_.width(); ++x)
                ASSERT_EQ(At(image_, x, y), Rgb(expected(x, y))) << "pixel (" << x << ", " << y << ")";
    }

    // A set keeps positions only: neither the order of drawing nor painting a pixel twice shows in
    // it.
    std::set<std::pair<int, int>> PixelsOf(Colour colour) const {
        std::set<std::pair<int, int>> pixels;
        for (int y = 0; y < image_.height(); ++y)
            for (int x = 0; x < image_.width(); ++x)
                if (At(image_, x, y) == Rgb(colour)) pixels.insert({x, y});
        return pixels;
    }

    // Must stay declared before canvas_, which is constructed on it.
    QImage image_;
    Canvas canvas_;
};

TEST_F(CanvasTest, RectangleLeavesOutRightAndBottomEdgesWithABorderInThePenColour) {
    // Covers x = 2..7 and y = 1..4; inside the border, the brush fills x = 3..6 and y = 2..3.
    canvas_.Rectangle(2, 1, 8, 5);
    ExpectPicture([](int x, int y) {
        if (x < 2 || x > 7 || y < 1 || y > 4) return Background;
        return (x == 2 || x == 7 || y == 1 || y == 4) ? clNavy : clYellow;
    });
}

TEST_F(CanvasTest, RectangleIsClippedToTheImage) {
    // The right border is at x = 4 - 1 = 3; the bottom one would be at y = 99, far below the
    // image.
    canvas_.Rectangle(-3, -3, 4, 100);
    // The left, top and bottom borders lie outside; only the right one shows.
    ExpectPicture([](int x, int) { return x < 3 ? clYellow : x == 3 ? clNavy : Background; });
}

TEST_F(CanvasTest, NarrowAndEmptyRectangles) {
    canvas_.Rectangle(1, 1, 2, 4);  // one pixel wide: all border
    canvas_.Rectangle(5, 5, 5, 9);  // no width
    // Corners in the wrong order are not swapped: nothing is drawn.
    canvas_.Rectangle(9, 5, 7, 9);  // inverted
    ExpectPicture([](int x, int y) { return x == 1 && y >= 1 && y <= 3 ? clNavy : Background; });
}

TEST_F(CanvasTest, LineLeavesOutItsEndPointAndMovesThePen) {
    canvas_.MoveTo(1, 1);
    canvas_.LineTo(5, 1);
    // Starts where the last line ended, and so paints the corner (5, 1) that the last line left
    // out.
    canvas_.LineTo(5, 4);
    EXPECT_EQ(PixelsOf(clNavy),
              (std::set<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {5, 2}, {5, 3}}));
}

// Each slope is drawn both ways: apart from the end point left out, the pixels must be the same,
// so a half may not be rounded according to the direction of drawing.
TEST_F(CanvasTest, SlopedLinesRoundHalvesTowardsLargerCoordinates) {
    struct Case {
        QPoint From, To;
        std::set<std::pair<int, int>> Pixels;
    };
    const Case cases[] = {
        // Shallow: at x = 4 the ideal y is 1.5, which goes to 2.
        {{0, 2}, {8, 1}, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 1}, {6, 1}, {7, 1}}},
        {{8, 1}, {0, 2}, {{8, 1}, {7, 1}, {6, 1}, {5, 1}, {4, 2}, {3, 2}, {2, 2}, {1, 2}}},
        // Steep: x follows y; at y = 1 and y = 3 the ideal x is 0.5 and 1.5.
        {{0, 0}, {2, 4}, {{0, 0}, {1, 1}, {1, 2}, {2, 3}}},
        {{2, 4}, {0, 0}, {{2, 4}, {2, 3}, {1, 2}, {1, 1}}},
        {{3, 3}, {6, 6}, {{3, 3}, {4, 4}, {5, 5}}},
        {{4, 4}, {4, 4}, {}},
    };
    for (const Case& c : cases) {
        // Wipes the line of the case before, whose navy pixels would otherwise be counted again.
        image_.fill(Rgb(Background));
        canvas_.MoveTo(c.From.x(), c.From.y());
        canvas_.LineTo(c.To.x(), c.To.y());
        EXPECT_EQ(PixelsOf(clNavy), c.Pixels) << "from (" << c.From.x() << ", " << c.From.y() << ")";
    }
}

TEST_F(CanvasTest, PolygonFillsPixelCentresInsideAndOutlinesEveryVertex) {
    // Three points are enough: the side from (0, 6) back to (0, 0) is expected in the outline too.
    const QPoint triangle[] = {{0, 0}, {6, 0}, {0, 6}};
    canvas_.Polygon(triangle);
    ExpectPicture([](int x, int y) {
        const bool outline = (y == 0 && x <= 6) || (x == 0 && y <= 6) || (x + y == 6 && y <= 5);
        if (outline) return clNavy;
        // Centres on the sloping edge (x + y = 5) lie on its right: not filled.
        return x + y <= 4 ? clYellow : Background;
    });
}

TEST_F(CanvasTest, PolygonsSharingAnEdgeLeaveNoGap) {
    // The two share the sloping edge between (9, 4) and (1, 6), each running along it in the
    // opposite direction.
    const QPoint upper[] = {{1, 1}, {9, 1}, {9, 4}, {1, 6}};
    const QPoint lower[] = {{1, 6}, {9, 4}, {9, 8}, {1, 8}};
    canvas_.SetPenColour(clRed);
    canvas_.SetBrushColour(clRed);
    canvas_.Polygon(upper);
    canvas_.SetPenColour(clBlue);
    canvas_.SetBrushColour(clBlue);
    canvas_.Polygon(lower);
    for (int x = 1; x <= 9; ++x) {
        // Walks down through the red and then the blue. A gap, or red again below blue, stops it
        // early; the full way ends at y = 9, just under the bottom edge at y = 8, which a
        // polygon's outline includes.
        int y = 1;
        while (At(image_, x, y) == Rgb(clRed)) ++y;
        while (At(image_, x, y) == Rgb(clBlue)) ++y;
        EXPECT_EQ(y, 9) << "column " << x << " is not red above blue down to the bottom edge";
        // Without this a column that was blue from the top would pass as well.
        EXPECT_EQ(At(image_, x, 1), Rgb(clRed));
    }
}

TEST_F(CanvasTest, TextSitsOnTheBrushColourInsideItsCell) {
    QImage image(120, 40, QImage::Format_RGB32);
    image.fill(Rgb(Background));
    Canvas canvas(image);
    canvas.SetBrushColour(clWhite);
    canvas.Font() = {QStringLiteral("Times New Roman"), 15, true, clNavy};
    canvas.TextOut(5, 7, QStringLiteral("Hgj"));

    // The cell: every pixel not left in the background colour lies in one box
    // from (5, 7), and the glyphs are unsmoothed: navy on white, nothing else.
    int right = 0, bottom = 0;
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (At(image, x, y) == Rgb(Background)) continue;
            ++counts[At(image, x, y)];
            EXPECT_GE(x, 5);
            EXPECT_GE(y, 7);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    }
    // Smoothed glyphs would add shades between navy and white, and so more than two colours.
    EXPECT_EQ(counts.size(), 2u);
    EXPECT_GT(counts[Rgb(clNavy)], 20);
    EXPECT_EQ(At(image, 5, 7), Rgb(clWhite));
    // `right` is the furthest painted column, so white here shows that the brush fills the cell's
    // top corner on that side too.
    EXPECT_EQ(At(image, right, 7), Rgb(clWhite));
    // 15 pixels of em height and room below the baseline for the descenders.
    EXPECT_GE(bottom - 7 + 1, 15);
    // The cell starts at y = 7, so its height is bottom - 7 + 1.
    EXPECT_LE(bottom - 7 + 1, 20);
}

TEST(CanvasFontTest, DesignedFamiliesResolveToInstalledSubstitutes) {
    const std::pair<const char*, const char*> substitutes[] = {
        {"ＭＳ Ｐゴシック", "IPAPGothic"},
        {"ＭＳ ゴシック", "IPAGothic"},
        {"Times New Roman", "Liberation Serif"},
        {"Arial Black", "DejaVu Sans"},
        {"Georgia", "DejaVu Serif"},
    };
    QImage image(1, 1, QImage::Format_RGB32);
    // Built for what its constructor does, ahead of the font lookups; nothing is drawn with it.
    const Canvas registers(image);
    // QFontInfo reports the face really in use, where QFont itself would repeat the family asked
    // for. The faces named above must be installed.
    for (const auto& [family, face] : substitutes)
        EXPECT_EQ(QFontInfo(QFont(QString::fromUtf8(family))).family(), QString::fromUtf8(face)) << family;
}

// An inch has 72 points, so pixels are points x 96 / 72, rounded to the nearest: 11 points tell
// this from cutting, which would give 14.
TEST(CanvasFontTest, PointsBecomePixelsAtNinetySixPerInch) {
    EXPECT_EQ(PointsToPixels(10), 13);  // 13.33
    EXPECT_EQ(PointsToPixels(11), 15);  // 14.67
    EXPECT_EQ(PointsToPixels(12), 16);
}

}  // namespace
}  // namespace groupsim::ui
