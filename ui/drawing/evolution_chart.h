#pragma once

#include <QImage>
#include <QSize>

#include "model/world.h"
#include "ui/drawing/canvas.h"

namespace groupsim::ui {

// The chart's coordinates are computed on ChartWidth x ChartHeight; its box
// is larger and the background fill covers all of it.
inline constexpr int ChartWidth = 220;
inline constexpr int ChartHeight = 350;
inline constexpr QSize ProcessBoxSize{251, 352};

// A stacked area chart of the group sizes, one column of 8 pixels per round
// and 25 rounds a page, drawn from the world's GroupStats.
class EvolutionChart {
public:
    explicit EvolutionChart(const World& world, PaletteName palette = PaletteName::Panel);

    // The bands drawn so far take `palette`'s group colours, and so do later rounds'.
    void SetPalette(PaletteName palette);
    PaletteName CurrentPalette() const { return palette_; }

    // Draws the empty chart; its background is a rectangle as large as the window.
    void DrawFrame(QSize windowSize);
    void DrawRound(int round);

    Canvas& ChartCanvas() { return canvas_; }
    const QImage& Image() const { return image_; }

private:
    void DrawAxes();
    void DrawLabel(const char* text, int x, int y, Colour colour, int points);

    const World& world_;
    PaletteName palette_;
    QImage image_;
    Canvas canvas_;
};

}  // namespace groupsim::ui
