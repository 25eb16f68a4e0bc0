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

// Indexed by group number; entry 0 is an empty cell. Groups 6..10 exist only
// in worlds beyond the panel's. The picture library's header holds them, as
// 0xRRGGBB, for everyone who plots the groups elsewhere.
inline constexpr std::array<Colour, GroupsimMaxGroups + 1> GroupColours = [] {
    constexpr std::array<uint32_t, GroupsimMaxGroups + 1> rgb = GROUPSIM_GROUP_COLOURS_RGB;
    std::array<Colour, GroupsimMaxGroups + 1> colours{};
    for (size_t g = 0; g < rgb.size(); ++g)
        colours[g] = ((rgb[g] & 0xFF) << 16) | (rgb[g] & 0xFF00) | ((rgb[g] >> 16) & 0xFF);
    return colours;
}();
static_assert(GroupColours[1] == clBlue && GroupColours[2] == clSkyBlue && GroupColours[10] == clLime);

// Callers pass only 0 or a group of the scenario, so there is no range check.
inline constexpr Colour GroupColour(uint8_t g) { return GroupColours[g]; }

inline constexpr QRgb ToRgb(Colour colour) {
    return qRgb(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

}  // namespace groupsim::ui
