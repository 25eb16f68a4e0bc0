/*
 * Rebuilds the final map and the chart of a finished run from a request's recorded data, without
 * simulating or opening a window. The scale and palette are checked first, so a refused request
 * throws before a world is allocated. One World then serves both pictures: its grid feeds the map,
 * and its GroupStats rows are overwritten for each recorded column just before the chart draws
 * that round.
 */
#include "ui/drawing/picture_replay.h"

#include <algorithm>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "ui/drawing/evolution_chart.h"
#include "ui/drawing/map_view.h"

namespace groupsim::ui {
namespace {

// Group numbers and counts pass between request and world unconverted, so both sides must agree on
// the number of groups.
static_assert(GroupsimMaxGroups == MaxGroups);

// CellGroups is read with Y running fastest: in a world 3 cells high, the fourth value belongs to
// cell (2, 1). It must hold Width x Height values.
std::unique_ptr<World> FinalWorld(const GroupsimPictureRequest& request) {
    auto world = std::make_unique<World>();
    world->GroupCount = uint8_t(request.GroupCount);
    world->Population = request.Population;
    world->Grid.Resize(request.Width, request.Height);
    const int32_t* groups = request.CellGroups;
    for (int X = 1; X <= request.Width; ++X)
        for (int Y = 1; Y <= request.Height; ++Y) world->Grid[X][Y].Group = *groups++;
    return world;
}

}  // namespace

Pictures ReplayPictures(const GroupsimPictureRequest& request) {
    CheckMapScale(request.Width, request.Height, request.CellPixels);
    const PaletteName palette = CheckedPalette(request.Palette);
    const std::unique_ptr<World> world = FinalWorld(request);
    MapView map(*world, request.CellPixels, palette);
    // DrawMap paints only the world's cells, so the margin has to be filled here.
    map.ClearMap(HeadlessWindowSize);
    map.DrawMap();

    EvolutionChart chart(*world, palette);
    chart.DrawFrame(HeadlessWindowSize);
    for (const GroupsimChartColumn& column : std::span(request.Columns, request.ColumnCount)) {
        SetColumnCounts(*world, column);
        chart.DrawRound(column.Round);
    }
    return {map.Image(), chart.Image()};
}

void CheckMapScale(int width, int height, int cellPixels) {
    if (cellPixels == GroupsimPanelCellPixels) return;
    if (cellPixels < GroupsimMinCellPixels || cellPixels > GroupsimMaxCellPixels)
        throw std::invalid_argument("a map cannot be drawn " + std::to_string(cellPixels) +
                                    " pixels a cell, only " + std::to_string(GroupsimMinCellPixels) + ".." +
                                    std::to_string(GroupsimMaxCellPixels));
    // In 64 bits, sides first: a C caller's sizes may be anything.
    const int64_t pictureWidth = int64_t(width) * cellPixels, pictureHeight = int64_t(height) * cellPixels;
    // The sides' tests must short-circuit the product: two sides of 4,000,000,000 pixels would
    // multiply to 1.6e19, beyond a signed 64-bit integer.
    if (pictureWidth > GroupsimMaxMapPixels || pictureHeight > GroupsimMaxMapPixels ||
        pictureWidth * pictureHeight > GroupsimMaxMapPixels)
        throw std::invalid_argument("a map of " + std::to_string(pictureWidth) + " x " +
                                    std::to_string(pictureHeight) + " pixels is larger than " +
                                    std::to_string(GroupsimMaxMapPixels) + " pixels");
}

PaletteName CheckedPalette(int32_t palette) {
    if (palette != GroupsimPanelPalette && palette != GroupsimClearPalette)
        throw std::invalid_argument("there is no palette " + std::to_string(palette) + ", only " +
                                    std::to_string(GroupsimPanelPalette) + " (the panel's) and " +
                                    std::to_string(GroupsimClearPalette) + " (the clear one)");
    // The cast keeps the number, so PaletteName's values must match the interface's constants.
    return PaletteName(palette);
}

void SetColumnCounts(World& world, const GroupsimChartColumn& column) {
    std::copy(std::begin(column.After), std::end(column.After), world.GroupStats[1].begin());
    std::copy(std::begin(column.Before), std::end(column.Before), world.GroupStats[2].begin());
}

}  // namespace groupsim::ui
