#include "ui/drawing/picture_replay.h"

#include <algorithm>
#include <memory>
#include <span>

#include "ui/drawing/evolution_chart.h"
#include "ui/drawing/map_view.h"

namespace groupsim::ui {
namespace {

static_assert(GroupsimMaxGroups == MaxGroups);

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
    const std::unique_ptr<World> world = FinalWorld(request);
    MapView map(*world);
    map.ClearMap(HeadlessWindowSize);
    map.DrawMap();

    EvolutionChart chart(*world);
    chart.DrawFrame(HeadlessWindowSize);
    for (const GroupsimChartColumn& column : std::span(request.Columns, request.ColumnCount)) {
        SetColumnCounts(*world, column);
        chart.DrawRound(column.Round);
    }
    return {map.Image(), chart.Image()};
}

void SetColumnCounts(World& world, const GroupsimChartColumn& column) {
    std::copy(std::begin(column.After), std::end(column.After), world.GroupStats[1].begin());
    std::copy(std::begin(column.Before), std::end(column.Before), world.GroupStats[2].begin());
}

}  // namespace groupsim::ui
