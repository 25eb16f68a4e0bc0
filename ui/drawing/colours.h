#pragma once

#include <QRgb>
#include <array>
#include <cstdint>

#include "include/groupsim_pictures.h"

namespace groupsim::ui {

// Colours in the encoding the drawing code was written for, $00BBGGRR:
// red in the lowest byte. `ToRgb` turns one into Qt's 0xAARRGGBB.
using Colour = uint32_t;

inline constexpr Colour clBlack = 0x000000;
inline constexpr Colour clWhite = 0xFFFFFF;
inline constexpr Colour clNavy = 0x800000;
inline constexpr Colour clOlive = 0x008080;
inline constexpr Colour clBlue = 0xFF0000;
inline constexpr Colour clSkyBlue = 0xF0CAA6;
inline constexpr Colour clAqua = 0xFFFF00;
inline constexpr Colour clYellow = 0x00FFFF;
inline constexpr Colour clRed = 0x0000FF;
inline constexpr Colour clCream = 0xF0FBFF;
inline constexpr Colour clMedGray = 0xA4A0A0;
inline constexpr Colour clGreen = 0x008000;
inline constexpr Colour clFuchsia = 0xFF00FF;
inline constexpr Colour clOrange = 0x0080FF;
inline constexpr Colour clPurple = 0x800080;
inline constexpr Colour clLime = 0x00FF00;

inline constexpr Colour FromRgb(uint32_t rgb) {
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

enum class PaletteName { Panel = GroupsimPanelPalette, Clear = GroupsimClearPalette };

// What the map and the chart are drawn in: Groups indexed by group number,
// entry 0 an empty cell; the ring round a cell large enough for one; the
// margin round a map that does not fill its box.
struct Palette {
    std::array<Colour, GroupsimMaxGroups + 1> Groups;
    Colour Ring;
    Colour Margin;
};

inline constexpr Palette PaletteFromRgb(const std::array<uint32_t, GroupsimMaxGroups + 1>& rgb) {
    Palette palette{{}, FromRgb(GROUPSIM_RING_RGB), FromRgb(GROUPSIM_MARGIN_RGB)};
    for (size_t g = 0; g < rgb.size(); ++g) palette.Groups[g] = FromRgb(rgb[g]);
    return palette;
}

// Groups 6..10 exist only in worlds beyond the panel's. The picture
// library's header holds the colours, as 0xRRGGBB, for everyone who plots
// the groups elsewhere.
inline constexpr Palette PanelPalette = PaletteFromRgb(GROUPSIM_GROUP_COLOURS_RGB);
inline constexpr Palette ClearPalette = PaletteFromRgb(GROUPSIM_CLEAR_GROUP_COLOURS_RGB);
static_assert(PanelPalette.Groups[1] == clBlue && PanelPalette.Groups[2] == clSkyBlue &&
              PanelPalette.Groups[10] == clLime && PanelPalette.Ring == clBlack &&
              PanelPalette.Margin == clMedGray);

inline constexpr const Palette& PaletteOf(PaletteName name) {
    return name == PaletteName::Clear ? ClearPalette : PanelPalette;
}

// Callers pass only 0 or a group of the scenario, so there is no range check.
inline constexpr Colour GroupColour(uint8_t g, PaletteName palette = PaletteName::Panel) {
    return PaletteOf(palette).Groups[g];
}

inline constexpr QRgb ToRgb(Colour colour) {
    return qRgb(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

}  // namespace groupsim::ui
