#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>

#include "ui/drawing/colours.h"

namespace groupsim::ui {
namespace {

// The clear palette's promises, checked on its colours as a reader with each
// common colour-vision deficiency, or a greyscale printer, would see them:
// sRGB decoded to linear light, the deficiency simulated there with the
// matrices of Machado, Oliveira and Fernandes (2009) at severity 1.0, clamped,
// encoded to sRGB again and compared in CIELAB (D65) by Delta E*ab (CIE76).
using Matrix = std::array<std::array<double, 3>, 3>;
using Lab = std::array<double, 3>;

struct Vision {
    const char* Name;
    Matrix Simulation;
};

constexpr Vision Visions[] = {
    {"normal", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"protanopia",
     {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}}},
    {"deuteranopia",
     {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}}},
    {"tritanopia",
     {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}}},
};

double Decoded(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double Encoded(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

Lab Seen(Colour colour, const Vision& vision) {
    const QRgb rgb = ToRgb(colour);
    const std::array<double, 3> linear = {Decoded(qRed(rgb) / 255.0), Decoded(qGreen(rgb) / 255.0),
                                          Decoded(qBlue(rgb) / 255.0)};
    std::array<double, 3> seen{};
    for (size_t i = 0; i < 3; ++i) {
        double v = 0;
        for (size_t j = 0; j < 3; ++j) v += vision.Simulation[i][j] * linear[j];
        seen[i] = Decoded(Encoded(std::clamp(v, 0.0, 1.0)));
    }
    const auto [r, g, b] = seen;
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const auto f = [](double t) {
        constexpr double delta = 6.0 / 29;
        return t > delta * delta * delta ? std::cbrt(t) : t / (3 * delta * delta) + 4.0 / 29;
    };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double DeltaE(Colour a, Colour b, const Vision& vision) {
    const Lab p = Seen(a, vision), q = Seen(b, vision);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

double Lightness(Colour colour) { return Seen(colour, Visions[0])[0]; }

constexpr int SafeGroups = 4;

TEST(ClearPalette, FirstFourGroupsStayApartInEveryVisionAndInGreyscale) {
    const Palette& clear = ClearPalette;
    for (const Vision& vision : Visions)
        for (int g = 1; g <= SafeGroups; ++g) {
            for (int h = g + 1; h <= SafeGroups; ++h)
                EXPECT_GE(DeltaE(clear.Groups[g], clear.Groups[h], vision), 20)
                    << "groups " << g << " and " << h << ", " << vision.Name;
            EXPECT_GE(DeltaE(clear.Groups[g], clear.Groups[0], vision), 20)
                << "group " << g << " and empty cells, " << vision.Name;
        }
    for (int g = 1; g <= SafeGroups; ++g)
        for (int h = g + 1; h <= SafeGroups; ++h)
            EXPECT_GE(std::abs(Lightness(clear.Groups[g]) - Lightness(clear.Groups[h])), 12)
                << "groups " << g << " and " << h << " in greyscale";
}

TEST(ClearPalette, EmptyCellsStandApartFromRingsAndMargin) {
    for (const Vision& vision : Visions) {
        EXPECT_GE(DeltaE(ClearPalette.Groups[0], ClearPalette.Ring, vision), 20) << vision.Name;
        EXPECT_GE(DeltaE(ClearPalette.Groups[0], ClearPalette.Margin, vision), 20) << vision.Name;
    }
}

// Groups 5 to 10 promise less, but no two groups may share a colour, nor a
// group that of an empty cell or the margin, in either palette.
TEST(Palettes, NoTwoEntriesAndNoEntryAndTheMarginShareAColour) {
    for (const PaletteName name : {PaletteName::Panel, PaletteName::Clear}) {
        const Palette& palette = PaletteOf(name);
        std::set<Colour> colours(palette.Groups.begin(), palette.Groups.end());
        EXPECT_EQ(colours.size(), palette.Groups.size());
        EXPECT_FALSE(colours.contains(palette.Margin)) << int(name);
    }
    for (int g = 1; g <= GroupsimMaxGroups; ++g)
        for (int h = g + 1; h <= GroupsimMaxGroups; ++h)
            EXPECT_GE(DeltaE(ClearPalette.Groups[g], ClearPalette.Groups[h], Visions[0]), 20)
                << "groups " << g << " and " << h;
}

// The panel's colours measured as the clear palette is: the shortfalls found
// on them by others' measurement, so that this one is known to agree.
TEST(ClearPalette, TheMeasureFindsThePanelsColoursShort) {
    const Palette& panel = PanelPalette;
    EXPECT_NEAR(DeltaE(panel.Groups[2], panel.Groups[3], Visions[2]), 10.8, 0.05);
    EXPECT_NEAR(DeltaE(panel.Groups[2], panel.Groups[3], Visions[1]), 19.9, 0.05);
    EXPECT_NEAR(std::abs(Lightness(panel.Groups[3]) - Lightness(panel.Groups[4])), 6.0, 0.05);
}

}  // namespace
}  // namespace groupsim::ui
