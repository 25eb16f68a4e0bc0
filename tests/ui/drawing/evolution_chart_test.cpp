#include "ui/drawing/evolution_chart.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/pixels.h"

namespace groupsim::ui {
namespace {

using testing::At;
using testing::ColourCounts;
using testing::Rgb;

struct ColourRun {
    QRgb Colour;
    int Length;
    friend bool operator==(const ColourRun&, const ColourRun&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ColourRun& run) {
        return out << std::hex << run.Colour << std::dec << " x" << run.Length;
    }
};

// The colours down pixel column x from y1 to y2 inclusive, as runs.
std::vector<ColourRun> RunsDown(const QImage& image, int x, int y1, int y2) {
    std::vector<ColourRun> runs;
    for (int y = y1; y <= y2; ++y) {
        if (runs.empty() || runs.back().Colour != At(image, x, y)) runs.push_back({At(image, x, y), 0});
        ++runs.back().Length;
    }
    return runs;
}

ColourRun Band(uint8_t group, int length) { return {Rgb(GroupColour(group)), length}; }
ColourRun White(int length) { return {Rgb(clWhite), length}; }

class EvolutionChartTest : public ::testing::Test {
protected:
    EvolutionChartTest() : world_(std::make_unique<World>()), chart_(*world_) {
        world_->GroupCount = 4;
        chart_.DrawFrame(testing::WindowSize);
    }

    // Counts by group, from group 1 up; row 2 before the round, row 1 after it.
    void DrawRound(int round, const std::vector<int>& before, const std::vector<int>& after) {
        world_->GroupCount = uint8_t(before.size());
        for (size_t g = 0; g < before.size(); ++g) {
            world_->GroupStats[2][g + 1] = before[g];
            world_->GroupStats[1][g + 1] = after[g];
        }
        chart_.DrawRound(round);
    }

    const QImage& Image() const { return chart_.Image(); }

    std::unique_ptr<World> world_;
    EvolutionChart chart_;
};

TEST_F(EvolutionChartTest, FrameIsWhiteWithBlackTopAndLeftEdgesAxesAndLabels) {
    EXPECT_EQ(Image().size(), QSize(251, 352));
    for (int x = 0; x < 251; ++x) EXPECT_EQ(At(Image(), x, 0), Rgb(clBlack)) << x;
    for (int y = 0; y < 352; ++y) EXPECT_EQ(At(Image(), 0, y), Rgb(clBlack)) << y;
    // The axes leave out their end points; the label "frequency" overlaps the axis top.
    EXPECT_EQ(RunsDown(Image(), 10, 32, 331), (std::vector<ColourRun>{{Rgb(clBlack), 331 - 32}, White(1)}));
    for (int x = 10; x < 210; ++x) EXPECT_EQ(At(Image(), x, 330), Rgb(clBlack)) << x;
    EXPECT_EQ(At(Image(), 210, 330), Rgb(clWhite));
    EXPECT_EQ(ColourCounts(Image(), 11, 32, 251, 330), (std::map<QRgb, int>{{Rgb(clWhite), 240 * 298}}));
    EXPECT_EQ(At(Image(), 250, 351), Rgb(clWhite));

    // Unsmoothed text: the title in navy near (60, 2), the labels in black.
    const auto top = ColourCounts(Image(), 1, 1, 251, 16);
    EXPECT_GT(top.at(Rgb(clNavy)), 100);
    EXPECT_EQ(top.size(), 2u);
    EXPECT_EQ(ColourCounts(Image(), 1, 1, 60, 16).size(), 1u);
    const auto bottom = ColourCounts(Image(), 1, 331, 251, 352);
    EXPECT_GT(bottom.at(Rgb(clBlack)), 30);
    EXPECT_EQ(bottom.size(), 2u);
    EXPECT_EQ(ColourCounts(Image(), 1, 331, 80, 352).size(), 1u);
}

// One group holds everyone and the groups without members draw nothing: the
// round's column is a rectangle from y = 80 to y = 330, 9 pixels wide, as its
// outline takes in the right edge that the next column will share.
TEST_F(EvolutionChartTest, FullPopulationFillsTheColumnsRectangle) {
    struct Case {
        int round, x1;
    };
    const QImage frame = Image().copy();
    for (const Case c : {Case{1, 10}, Case{3, 26}, Case{25, 202}, Case{26, 10}, Case{50, 202}}) {
        SCOPED_TRACE(::testing::Message() << "round " << c.round);
        chart_.DrawFrame(testing::WindowSize);
        DrawRound(c.round, {0, 0, 2500, 0}, {0, 0, 2500, 0});
        for (int y = 79; y <= 331; ++y) {
            for (int x = c.x1 - 1; x <= c.x1 + 9; ++x) {
                const bool inside = x >= c.x1 && x <= c.x1 + 8 && y >= 80 && y <= 330;
                ASSERT_EQ(At(Image(), x, y), inside ? Rgb(clAqua) : At(frame, x, y)) << x << ", " << y;
            }
        }
        const auto counts = ColourCounts(Image());
        EXPECT_EQ(counts.at(Rgb(clAqua)), 9 * 251);
        EXPECT_EQ(counts.size(), 4u);  // white, black and navy besides
    }
}

// Any population spans the same 250 pixels: a band's height is its share of
// the agents, the running sums scaled before they are cut to whole pixels.
TEST_F(EvolutionChartTest, AnyPopulationSpansTheSameHeight) {
    world_->Population = 9000;
    DrawRound(1, {4500, 4500}, {4500, 4500});
    EXPECT_EQ(RunsDown(Image(), 14, 79, 331),
              (std::vector<ColourRun>{White(1), Band(2, 125), Band(1, 126), White(1)}));
}

TEST_F(EvolutionChartTest, WorkedExampleBandsMeetAtTheirVertices) {
    DrawRound(3, {1000, 800, 700}, {1010, 790, 700});
    // Group 3 from y = 80 to 150, group 2 on to (26, 230) and (34, 229), group 1
    // down to the axis; where two bands share an edge, the lower one drawn later wins.
    for (int x = 26; x <= 34; ++x) {
        const int groupOneTop = x < 30 ? 230 : 229;
        EXPECT_EQ(RunsDown(Image(), x, 79, 331),
                  (std::vector<ColourRun>{White(1), Band(3, 70), Band(2, groupOneTop - 150),
                                          Band(1, 331 - groupOneTop), White(1)}))
            << "x = " << x;
    }
    for (int x : {25, 35})
        EXPECT_EQ(RunsDown(Image(), x, 79, 329), (std::vector<ColourRun>{White(251)})) << x;
}

TEST_F(EvolutionChartTest, GroupThatLosesItsLastMemberDrawsAWedge) {
    DrawRound(1, {2000, 500}, {2500, 0});
    // The steep top edge of group 1, drawn later from (10, 130) to (18, 80),
    // stays at x = 10 for its first four pixels (x offsets 0, 0.16, 0.32, 0.48).
    EXPECT_EQ(RunsDown(Image(), 10, 80, 330), (std::vector<ColourRun>{Band(2, 47), Band(1, 204)}));
    EXPECT_EQ(RunsDown(Image(), 18, 80, 330), (std::vector<ColourRun>{Band(1, 251)}));
    int previous = 50;
    for (int x = 11; x <= 18; ++x) {
        const ColourRun top = RunsDown(Image(), x, 80, 330).front();
        const int height = top.Colour == Rgb(clSkyBlue) ? top.Length : 0;
        EXPECT_LT(height, previous) << "x = " << x;
        previous = height;
    }
}

TEST_F(EvolutionChartTest, RunningSumsAreTruncatedBeforeTheyBecomeHeights) {
    struct Case {
        int Upper, GroupOneTop;
    };
    for (const Case c : {Case{1490, 229}, Case{1495, 229}, Case{1499, 229}, Case{1500, 230}}) {
        DrawRound(2, {2500 - c.Upper, c.Upper}, {2500 - c.Upper, c.Upper});
        EXPECT_EQ(RunsDown(Image(), 22, 80, 330),
                  (std::vector<ColourRun>{Band(2, c.GroupOneTop - 80), Band(1, 331 - c.GroupOneTop)}))
            << c.Upper;
    }
}

TEST_F(EvolutionChartTest, NewPageClearsOnlyThePlotArea) {
    for (int round = 1; round <= 25; ++round) DrawRound(round, {1250, 1250}, {1250, 1250});
    const QImage fullPage = Image().copy();
    DrawRound(26, {2500, 0}, {2500, 0});

    EXPECT_EQ(Image().copy(0, 0, 251, 30), fullPage.copy(0, 0, 251, 30));
    EXPECT_EQ(Image().copy(0, 331, 251, 21), fullPage.copy(0, 331, 251, 21));
    EXPECT_EQ(RunsDown(Image(), 14, 30, 331), (std::vector<ColourRun>{White(50), Band(1, 251), White(1)}));
    EXPECT_EQ(ColourCounts(Image(), 19, 30, 210, 330), (std::map<QRgb, int>{{Rgb(clWhite), 191 * 300}}));
    // The axes come back; the clearing stops short of x = 210, so the right
    // edge of the old page's last column stays.
    EXPECT_EQ(RunsDown(Image(), 10, 32, 80), (std::vector<ColourRun>{{Rgb(clBlack), 48}, Band(1, 1)}));
    EXPECT_EQ(At(Image(), 100, 330), Rgb(clBlack));
    EXPECT_EQ(RunsDown(Image(), 210, 80, 330), RunsDown(fullPage, 210, 80, 330));
    EXPECT_EQ(RunsDown(Image(), 210, 80, 330).front(), Band(2, 125));
}

}  // namespace
}  // namespace groupsim::ui

namespace groupsim::ui {
namespace {

// The palette colours the bands alone: drawn from the same counts, a chart in
// the clear palette has the panel's chart's pixels, each group's band in its
// clear colour instead.
TEST(EvolutionChartPalettes, ClearChartIsThePanelsWithTheBandsRecoloured) {
    auto world = std::make_unique<World>();
    world->GroupCount = 4;
    world->Population = 2500;
    EvolutionChart panel(*world), clear(*world, PaletteName::Clear);
    for (EvolutionChart* chart : {&panel, &clear}) chart->DrawFrame(testing::WindowSize);
    for (int round = 1; round <= 30; ++round) {
        for (int g = 1; g <= 4; ++g) {
            world->GroupStats[2][g] = 400 + 50 * g + ((round - 1) * g) % 90;
            world->GroupStats[1][g] = 400 + 50 * g + (round * g) % 90;
        }
        for (EvolutionChart* chart : {&panel, &clear}) chart->DrawRound(round);
    }
    std::map<QRgb, QRgb> recoloured;
    for (uint8_t g = 1; g <= 4; ++g)
        recoloured[Rgb(GroupColour(g))] = Rgb(GroupColour(g, PaletteName::Clear));
    int bandPixels = 0;
    for (int y = 0; y < ProcessBoxSize.height(); ++y)
        for (int x = 0; x < ProcessBoxSize.width(); ++x) {
            const QRgb before = At(panel.Image(), x, y);
            const auto band = recoloured.find(before);
            bandPixels += band != recoloured.end();
            ASSERT_EQ(At(clear.Image(), x, y), band != recoloured.end() ? band->second : before)
                << "pixel (" << x << ", " << y << ")";
        }
    EXPECT_GT(bandPixels, 5 * 8 * 200);

    // A chart changed to the clear palette mid-run is then the clear one.
    panel.SetPalette(PaletteName::Clear);
    EXPECT_EQ(panel.Image(), clear.Image());
    for (int round = 31; round <= 33; ++round)
        for (EvolutionChart* chart : {&panel, &clear}) chart->DrawRound(round);
    EXPECT_EQ(panel.Image(), clear.Image());
}

}  // namespace
}  // namespace groupsim::ui
