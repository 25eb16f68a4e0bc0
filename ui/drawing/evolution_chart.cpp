#include "ui/drawing/evolution_chart.h"

#include <array>
#include <map>

namespace groupsim::ui {
namespace {

constexpr int PlotLeft = 10;
constexpr int PlotTop = 30;
constexpr int Baseline = ChartHeight - 20;
// The plot is 200 pixels wide, exactly 25 columns of 8.
constexpr int PlotRight = ChartWidth - 10;
constexpr int ColumnWidth = 8;
constexpr int ColumnsPerPage = 25;

// The whole population spans PopulationHeight pixels above the baseline: the
// panel's 2500 agents at one pixel per 10. The division applies to running
// sums, not to single counts, so that the bands of one column meet without gaps.
constexpr int PopulationHeight = AgentCount / 10;

// Sums count downwards from the top of the stack: with 2500 agents, 0 maps to y = 80, 1000 to 180
// and 2500 to the baseline at 330. The product is taken in 64 bits so that a large population
// cannot overflow it.
int BandY(int runningSum, int population) {
    return Baseline - PopulationHeight + int(int64_t(runningSum) * PopulationHeight / population);
}

}  // namespace

EvolutionChart::EvolutionChart(const World& world, PaletteName palette)
    : world_(world), palette_(palette), image_(ProcessBoxSize, QImage::Format_RGB32), canvas_(image_) {
    image_.fill(ToRgb(clWhite));
}

// The chart keeps no rounds but its pixels, so the bands are recoloured where
// they stand: no group's colour is the frame's, the axes' or the labels', and
// a band is its colour alone, its outline drawn in it too.
void EvolutionChart::SetPalette(PaletteName palette) {
    std::map<QRgb, QRgb> recoloured;
    for (size_t g = 1; g <= GroupsimMaxGroups; ++g)
        recoloured[ToRgb(GroupColour(uint8_t(g), palette_))] = ToRgb(GroupColour(uint8_t(g), palette));
    for (int y = 0; y < image_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        for (int x = 0; x < image_.width(); ++x)
            if (const auto band = recoloured.find(line[x] | 0xFF000000u); band != recoloured.end())
                line[x] = band->second;
    }
    palette_ = palette;
}

void EvolutionChart::DrawFrame(QSize windowSize) {
    canvas_.SetPenColour(clBlack);
    canvas_.SetBrushColour(clWhite);
    // The window may be larger than the image; the canvas clips the rest, border included.
    canvas_.Rectangle(0, 0, windowSize.width(), windowSize.height());
    DrawLabel("Evolution Process", ChartWidth / 2 - 50, 2, clNavy, 11);
    canvas_.SetPenColour(clBlack);
    DrawAxes();
    DrawLabel("frequency", 10, 16, clBlack, 10);
    DrawLabel("Round", ChartWidth / 2 - 30, ChartHeight - 15, clBlack, 10);
}

void EvolutionChart::DrawLabel(const char* text, int x, int y, Colour colour, int points) {
    CanvasFont& font = canvas_.Font();
    font.Name = QStringLiteral("Times New Roman");
    font.Bold = true;
    font.TextColour = colour;
    font.SetSize(points);
    canvas_.TextOut(x, y, QString::fromLatin1(text));
}

void EvolutionChart::DrawAxes() {
    canvas_.MoveTo(PlotLeft, PlotTop);
    canvas_.LineTo(PlotLeft, Baseline);
    canvas_.MoveTo(PlotLeft, Baseline);
    canvas_.LineTo(PlotRight, Baseline);
}

void EvolutionChart::DrawRound(int round) {
    int s = round % ColumnsPerPage;
    if (s == 0) s = ColumnsPerPage;
    if (s == 1) {
        canvas_.SetPenColour(clWhite);
        canvas_.SetBrushColour(clWhite);
        canvas_.Rectangle(PlotLeft, PlotTop, PlotRight, Baseline);
        canvas_.SetPenColour(clBlack);
        DrawAxes();
    }
    const int x1 = (s - 1) * ColumnWidth + PlotLeft;
    const int x2 = s * ColumnWidth + PlotLeft;

    const auto& after = world_.GroupStats[1];
    const auto& before = world_.GroupStats[2];
    int beforeSum = 0;
    int afterSum = 0;
    // From the highest group down, so that group 1 ends on the baseline.
    for (int g = world_.GroupCount; g >= 1; --g) {
        if (after[g] <= 0 && before[g] <= 0) continue;
        const int population = world_.Population;
        const QPoint topLeft(x1, BandY(beforeSum, population));
        const QPoint topRight(x2, BandY(afterSum, population));
        beforeSum += before[g];
        afterSum += after[g];
        const std::array<QPoint, 4> band = {topLeft, topRight, QPoint(x2, BandY(afterSum, population)),
                                            QPoint(x1, BandY(beforeSum, population))};
        canvas_.SetPenColour(GroupColour(uint8_t(g), palette_));
        canvas_.SetBrushColour(GroupColour(uint8_t(g), palette_));
        canvas_.Polygon(band);
    }
}

}  // namespace groupsim::ui
