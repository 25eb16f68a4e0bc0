/*
 * Draws worlds through MapView and compares the image, by pixel or by colour count, with what the
 * group numbers in the grid call for. A map is made on a world whose grid already has its size,
 * ClearMap then prepares the image, and DrawMap or DrawCell paints cells from the groups the grid
 * holds at that moment. The fixture's tests share one 50 x 50 world, while the others build worlds
 * of their own to cover shrinking cells, a fixed number of pixels a cell and the two palettes. Two
 * further tests check the group colours without a map.
 */
#include "ui/drawing/map_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "tests/support/pixels.h"

namespace groupsim::ui {
namespace {

using testing::At;
using testing::ColourCounts;
using testing::Rgb;

// A world whose cells hold groups 1..4 in a pattern that differs between
// neighbours, with a few cells left empty.
std::unique_ptr<World> PatternWorld() {
    auto world = std::make_unique<World>();
    world->GroupCount = 4;
    // A step in X changes the sum by 1 and a step in Y by 2, neither a multiple of 4, so adjacent
    // cells differ and a cell drawn in its neighbour's place shows up.
    for (int X = 1; X <= WorldSize; ++X)
        for (int Y = 1; Y <= WorldSize; ++Y) world->Grid[X][Y].Group = 1 + (X + 2 * Y) % 4;
    // Tests below rely on these two cells by position and on there being exactly two of them.
    world->Grid[7][9].Group = 0;
    world->Grid[1][50].Group = 0;
    return world;
}

// Gives each test a fresh patterned world and a map of it, already cleared and drawn. Tests may
// change the grid through world_ and then redraw, since the map reads the groups when it draws.
// The leading colons in ::testing are needed because plain testing means groupsim::testing here.
class MapViewTest : public ::testing::Test {
protected:
    MapViewTest() : world_(PatternWorld()), map_(*world_) {
        map_.ClearMap(testing::WindowSize);
        map_.DrawMap();
    }

    // The 8 x 8 pixels from (left, top): a black ring round a 6 x 6 square.
    void ExpectCellAt(int left, int top, Colour inside) const {
        for (int y = top; y < top + 8; ++y) {
            for (int x = left; x < left + 8; ++x) {
                const bool ring = x == left || x == left + 7 || y == top || y == top + 7;
                // A failed ASSERT returns from this helper only, so a bad cell reports its first
                // wrong pixel and the calling test goes on to the next cell. For an empty cell the
                // inside is black as well, and the ring cannot be told from it.
                ASSERT_EQ(At(map_.Image(), x, y), Rgb(ring ? clBlack : inside))
                    << "pixel (" << x << ", " << y << ")";
            }
        }
    }

    // Must stay declared before map_: members are initialised in this order, and map_ is built
    // from *world_.
    std::unique_ptr<World> world_;
    MapView map_;
};

TEST_F(MapViewTest, CornerCellsCoverTheirEightByEightPixels) {
    struct Case {
        int X, Y, Left, Top;
    };
    // Grid indices start at 1 and pixels at 0, so cell 50 begins at (50 - 1) * 8 = 392 and ends at
    // the map's last pixel, 399.
    for (const Case c : {Case{1, 1, 0, 0}, Case{50, 1, 392, 0}, Case{50, 50, 392, 392}}) {
        SCOPED_TRACE(::testing::Message() << "cell (" << c.X << ", " << c.Y << ")");
        ExpectCellAt(c.Left, c.Top, GroupColour(uint8_t(world_->Grid[c.X][c.Y].Group)));
    }
}

TEST_F(MapViewTest, EveryCellIsARingRoundItsGroupsColour) {
    for (int X = 1; X <= WorldSize; ++X)
        for (int Y = 1; Y <= WorldSize; ++Y)
            ExpectCellAt((X - 1) * 8, (Y - 1) * 8, GroupColour(uint8_t(world_->Grid[X][Y].Group)));
    EXPECT_EQ(map_.Image().size(), QSize(MapWidth, MapHeight));
}

TEST_F(MapViewTest, EmptyCellIsAllBlack) {
    // These are the two cells PatternWorld leaves empty: (7, 9) starts at (6 * 8, 8 * 8) and (1,
    // 50) at (0, 49 * 8).
    for (const QPoint topLeft : {QPoint(48, 64), QPoint(0, 392)})
        EXPECT_EQ(ColourCounts(map_.Image(), topLeft.x(), topLeft.y(), topLeft.x() + 8, topLeft.y() + 8),
                  (std::map<QRgb, int>{{Rgb(clBlack), 64}}));
}

TEST_F(MapViewTest, EachMemberCoversThirtySixPixelsOfItsColour) {
    std::map<QRgb, int> expected;
    for (int X = 1; X <= WorldSize; ++X)
        for (int Y = 1; Y <= WorldSize; ++Y)
            if (world_->Grid[X][Y].Group != 0)
                expected[Rgb(GroupColour(uint8_t(world_->Grid[X][Y].Group)))] += 36;
    // What is not the inside of an occupied cell is black. On 400 x 400 pixels that leaves 160000
    // - 2498 * 36 = 70072, which is 28 ring pixels for each of the 2498 occupied cells and 64 for
    // each of the two empty ones.
    expected[Rgb(clBlack)] = MapWidth * MapHeight - (AgentCount - 2) * 36;
    EXPECT_EQ(ColourCounts(map_.Image()), expected);
}

TEST_F(MapViewTest, RedrawingUnchangedCellsChangesNothing) {
    // copy() takes the pixels themselves, so later drawing cannot alter the image compared
    // against.
    const QImage before = map_.Image().copy();
    map_.DrawCell(1, 1);
    map_.DrawCell(7, 9);
    map_.DrawMap();
    EXPECT_EQ(map_.Image(), before);
}

TEST_F(MapViewTest, DrawCellRepaintsOnlyThatCell) {
    const QImage before = map_.Image().copy();
    world_->Grid[3][2].Group = 0;  // an agent moved out ...
    // Group 5 is above the world's GroupCount of 4 and is still expected in its own colour, so
    // DrawCell goes by the number in the cell.
    world_->Grid[7][9].Group = 5;  // ... and into the empty cell
    map_.DrawCell(7, 9);
    map_.DrawCell(3, 2);
    ExpectCellAt(48, 64, clRed);
    EXPECT_EQ(ColourCounts(map_.Image(), 16, 8, 24, 16), (std::map<QRgb, int>{{Rgb(clBlack), 64}}));
    int changed = 0;
    for (int y = 0; y < MapHeight; ++y)
        for (int x = 0; x < MapWidth; ++x) changed += At(map_.Image(), x, y) != At(before, x, y);
    // The rings of both cells were black before and stay black, so only the two 6 x 6 insides may
    // differ. A larger count would mean that DrawCell touched other cells.
    EXPECT_EQ(changed, 2 * 36);
}

TEST_F(MapViewTest, StrategyMapClearsTheWholeMapToBlack) {
    map_.ClearMap(testing::WindowSize);
    // At 8 pixels a cell the 50 x 50 world fills the box, so no margin grey is expected among the
    // black.
    EXPECT_EQ(ColourCounts(map_.Image()), (std::map<QRgb, int>{{Rgb(clBlack), MapWidth * MapHeight}}));
}

// Larger worlds keep square cells, as large as fit in the box: with a ring
// from five pixels a side, plain below, and sampled one cell a pixel past 400
// cells a side, where some cells show on no pixel. The world is centred, the
// pixels it leaves in the margin's grey.
TEST(MapViewOfLargerWorlds, CellsShrinkToFitTheBox) {
    // The cell side is 400 divided by the longer side, rounded down, and the rest is split evenly.
    // For 80 x 66 that is 5 pixels, so the world takes 400 x 330 and starts at y = (400 - 330) / 2
    // = 35. For 1000 x 500 the division gives 0, and the world is scaled to 400 x 200 instead.
    const struct {
        int Width, Height;
        int CellSide;  // 0: a pixel or none
        bool Ringed;
        QRect World;
    } cases[] = {{80, 66, 5, true, {0, 35, 400, 330}},
                 {120, 80, 3, false, {20, 80, 360, 240}},
                 {1000, 500, 0, false, {0, 100, 400, 200}},
                 {150, 150, 2, false, {50, 50, 300, 300}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Width << "x" << c.Height);
        auto world = std::make_unique<World>();
        world->GroupCount = 10;
        world->Grid.Resize(c.Width, c.Height);
        for (int X = 1; X <= c.Width; ++X)
            for (int Y = 1; Y <= c.Height; ++Y) world->Grid[X][Y].Group = 1 + (X + 3 * Y) % 10;
        MapView map(*world);
        map.ClearMap(testing::WindowSize);
        map.DrawMap();
        ASSERT_EQ(map.WorldRect(), c.World);
        std::map<QRgb, int> expected;
        int shown = 0;
        for (int X = 1; X <= c.Width; ++X)
            for (int Y = 1; Y <= c.Height; ++Y) {
                const QRect cell = map.CellRect(X, Y);
                if (c.CellSide > 0) {
                    ASSERT_EQ(cell.size(), QSize(c.CellSide, c.CellSide));
                }
                // In a sampled world, cells that fall between the pixels have an empty rectangle
                // and no colour to check.
                if (cell.isEmpty()) continue;
                ASSERT_TRUE(c.World.contains(cell)) << X << ", " << Y;
                ++shown;
                const QRgb colour = Rgb(GroupColour(uint8_t(world->Grid[X][Y].Group)));
                // The top left pixel tells a ringed cell from a plain one, and the centre shows
                // the group's colour in both.
                ASSERT_EQ(At(map.Image(), cell.left(), cell.top()), c.Ringed ? Rgb(clBlack) : colour);
                ASSERT_EQ(At(map.Image(), cell.center().x(), cell.center().y()), colour);
                expected[colour] +=
                    c.Ringed ? (cell.width() - 2) * (cell.height() - 2) : cell.width() * cell.height();
            }
        if (c.CellSide == 0) {
            // The 500000 cells of the sampled world share 80000 pixels, and as many cells must
            // show as there are pixels.
            EXPECT_EQ(shown, 400 * 200);
        }
        int coloured = 0;
        for (const auto& [colour, count] : expected) coloured += count;
        const int worldPixels = c.World.width() * c.World.height();
        // Plain cells leave no black, and adding 0 would still create an entry for it, which would
        // make the maps unequal. For 80 x 66 the insides take 5280 * 9 = 47520 of 132000 pixels,
        // so 84480 are black. The margin needs no such guard, as none of these worlds fills the
        // box.
        if (worldPixels > coloured) expected[Rgb(clBlack)] += worldPixels - coloured;
        expected[Rgb(clMedGray)] += MapWidth * MapHeight - worldPixels;
        EXPECT_EQ(ColourCounts(map.Image()), expected);
    }
}

// A map drawn whole is the map drawn a cell at a time, whatever the world's
// size and the cells' (DrawMap fills plain cells pixel by pixel).
TEST(MapViewOfLargerWorlds, DrawingTheWholeMapIsDrawingEveryCell) {
    // CellPixels 0 fits the world to the box, and other values fix the cell's side. The sizes lie
    // on both sides of the changes in drawing: 80 cells a side give ringed cells of 5 pixels, 81
    // give plain ones of 4, and 401 no longer get a pixel each.
    const struct {
        int Width, Height, CellPixels;
    } cases[] = {{80, 80, 0},     {81, 81, 0},  {120, 77, 0}, {401, 401, 0}, {1000, 37, 0},
                 {2000, 2000, 0}, {100, 60, 1}, {37, 41, 3},  {60, 35, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Width << "x" << c.Height << " at " << c.CellPixels);
        auto world = std::make_unique<World>();
        world->GroupCount = 10;
        world->Grid.Resize(c.Width, c.Height);
        // The remainder runs from 0 to 10, so empty cells are drawn along with the ten groups.
        for (int X = 1; X <= c.Width; ++X)
            for (int Y = 1; Y <= c.Height; ++Y) world->Grid[X][Y].Group = (X * 7 + Y * 3 + X * Y) % 11;
        MapView whole(*world, c.CellPixels), byCells(*world, c.CellPixels);
        whole.ClearMap(testing::WindowSize);
        whole.DrawMap();
        // Both maps are cleared the same way, so a difference can only come from how the cells are
        // painted.
        byCells.ClearMap(testing::WindowSize);
        for (int X = 1; X <= c.Width; ++X)
            for (int Y = 1; Y <= c.Height; ++Y) byCells.DrawCell(X, Y);
        EXPECT_EQ(whole.Image(), byCells.Image());
    }
}

TEST_F(MapViewTest, EightPixelsACellAreThePanelsMap) {
    // 400 / 50 is 8, so asking for 8 pixels a cell must give the same image as fitting this world
    // to the box.
    MapView scaled(*world_, 8);
    scaled.ClearMap(testing::WindowSize);
    scaled.DrawMap();
    EXPECT_EQ(scaled.Image(), map_.Image());
}

// Given pixels a cell, the whole world at that scale, whatever its size:
// ringed from five pixels a side, plain below.
TEST(MapViewAtCellPixels, EveryCellIsItsSquareOfPixels) {
    for (const int pixels : {1, 3, 5}) {
        SCOPED_TRACE(::testing::Message() << pixels << " pixels a cell");
        auto world = std::make_unique<World>();
        world->GroupCount = 10;
        // The sides differ, so an image or grid with width and height swapped would fail.
        world->Grid.Resize(37, 41);
        for (int X = 1; X <= 37; ++X)
            for (int Y = 1; Y <= 41; ++Y) world->Grid[X][Y].Group = (X + 3 * Y) % 11;
        MapView map(*world, pixels);
        map.ClearMap(testing::WindowSize);
        map.DrawMap();
        ASSERT_EQ(map.Image().size(), QSize(37 * pixels, 41 * pixels));
        for (int X = 1; X <= 37; ++X)
            for (int Y = 1; Y <= 41; ++Y) {
                const QRect cell((X - 1) * pixels, (Y - 1) * pixels, pixels, pixels);
                ASSERT_EQ(map.CellRect(X, Y), cell);
                const QRgb colour = Rgb(GroupColour(uint8_t(world->Grid[X][Y].Group)));
                const int inside = pixels >= 5 ? (pixels - 2) * (pixels - 2) : pixels * pixels;
                std::map<QRgb, int> expected{{colour, inside}};
                // An empty cell's inside is already counted as black, so the ring is added to that
                // entry: 9 + 16 = 25 at 5 pixels a cell. Cells of 1 or 3 pixels have no ring and
                // must not get a black entry of 0.
                if (inside < pixels * pixels) expected[Rgb(clBlack)] += pixels * pixels - inside;
                // QRect's right() and bottom() are the last pixels inside, while ColourCounts
                // stops before its bounds, hence the + 1.
                ASSERT_EQ(
                    ColourCounts(map.Image(), cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1),
                    expected)
                    << "cell (" << X << ", " << Y << ")";
            }
    }
}

TEST(GroupColoursTest, TenGroupsHaveDistinctColoursOtherThanEmpty) {
    std::set<QRgb> colours;
    // Number 0 is the empty cell's colour, so ten groups and empty make the 11 distinct colours
    // expected.
    for (uint8_t g = 0; g <= 10; ++g) colours.insert(ToRgb(GroupColour(g)));
    EXPECT_EQ(colours.size(), 11u);
}

TEST(GroupColoursTest, GroupColoursHaveTheTablesRedGreenBlue) {
    // The index is the group number, with 0 for an empty cell.
    const QRgb expected[] = {qRgb(0, 0, 0),     qRgb(0, 0, 255),   qRgb(166, 202, 240),
                             qRgb(0, 255, 255), qRgb(255, 255, 0), qRgb(255, 0, 0)};
    for (uint8_t g = 0; g < 6; ++g) EXPECT_EQ(ToRgb(GroupColour(g)), expected[g]) << "group " << int(g);
    EXPECT_EQ(ToRgb(clNavy), qRgb(0, 0, 128));
}

}  // namespace
}  // namespace groupsim::ui

namespace groupsim::ui {
namespace {

// Every pixel of the box, in either palette: the world centred in cells of
// 400 div its longer side pixels, each ringed from five pixels, and the
// pixels it leaves over in the margin's colour.
TEST(MapViewPalettes, EveryPixelIsItsCellsOrTheMargins) {
    const struct {
        int Width, Height;
        PaletteName Palette;
    } cases[] = {{50, 50, PaletteName::Clear},   {150, 150, PaletteName::Clear},
                 {150, 150, PaletteName::Panel}, {70, 45, PaletteName::Clear},
                 {45, 70, PaletteName::Panel},   {399, 399, PaletteName::Clear}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Width << "x" << c.Height << " in palette " << int(c.Palette));
        auto world = std::make_unique<World>();
        world->GroupCount = 10;
        world->Grid.Resize(c.Width, c.Height);
        for (int X = 1; X <= c.Width; ++X)
            for (int Y = 1; Y <= c.Height; ++Y) world->Grid[X][Y].Group = (X * 7 + Y * 3 + X * Y) % 11;
        MapView map(*world, 0, c.Palette);
        map.ClearMap(testing::WindowSize);
        map.DrawMap();
        const Palette& palette = PaletteOf(c.Palette);
        // Works from the pixel back to its cell, without asking the map for CellRect. For 70 x 45
        // the side is 5, and the world takes 350 x 225 pixels from (25, 87). The odd pixel left
        // over in height goes to the lower margin, as 175 / 2 rounds down.
        const int side = 400 / std::max(c.Width, c.Height);
        const int left = (400 - c.Width * side) / 2, top = (400 - c.Height * side) / 2;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x) {
                const int X = (x - left) / side + 1, Y = (y - top) / side + 1;
                const int inX = (x - left) % side, inY = (y - top) % side;
                Colour expected = palette.Margin;
                // Integer division rounds towards zero, so a pixel just left of the world also
                // gets X = 1: with left = 25 and side = 5, x = 24 gives -1 / 5 + 1 = 1. The
                // comparisons with left and top are what rule it out. The whole condition also
                // keeps the grid from being read outside its bounds.
                if (x >= left && y >= top && X <= c.Width && Y <= c.Height) {
                    const bool ring =
                        side >= 5 && (inX == 0 || inY == 0 || inX == side - 1 || inY == side - 1);
                    expected = ring ? palette.Ring : palette.Groups[size_t(world->Grid[X][Y].Group)];
                }
                ASSERT_EQ(At(map.Image(), x, y), Rgb(expected)) << "pixel (" << x << ", " << y << ")";
            }
    }
}

// The window changes palette on a map already drawn: it is drawn again as if
// in that palette from the start, and back.
TEST(MapViewPalettes, ChangingThePaletteDrawsTheMapAgainInIt) {
    auto world = std::make_unique<World>();
    world->GroupCount = 4;
    world->Grid.Resize(120, 90);
    for (int X = 1; X <= 120; ++X)
        for (int Y = 1; Y <= 90; ++Y) world->Grid[X][Y].Group = (X + 2 * Y) % 5;
    // Gives the reference image, from a new map that has the palette from the start. The copy
    // outlives that map, which ends with the call.
    const auto drawn = [&world](PaletteName palette) {
        MapView map(*world, 0, palette);
        map.ClearMap(testing::WindowSize);
        map.DrawMap();
        return map.Image().copy();
    };
    MapView changed(*world);
    changed.ClearMap(testing::WindowSize);
    changed.DrawMap();
    // No ClearMap or DrawMap follows, so SetPalette itself has to repaint the cells and the
    // margin. This world leaves a margin to check, as 120 x 90 cells of 3 pixels take only 360 x
    // 270.
    changed.SetPalette(PaletteName::Clear, testing::WindowSize);
    EXPECT_EQ(changed.Image(), drawn(PaletteName::Clear));
    changed.SetPalette(PaletteName::Panel, testing::WindowSize);
    EXPECT_EQ(changed.Image(), drawn(PaletteName::Panel));
}

}  // namespace
}  // namespace groupsim::ui
