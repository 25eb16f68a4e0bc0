/*
 * Turns the world states of a run into animation frames. Each state is checked, copied into the
 * session's own World and drawn by the map and the chart, which both read that World; the two
 * pictures are then joined side by side and passed to the encoder. PhaseStarted has to come first,
 * because it makes the map and the encoder that RoundFinished and Finish rely on. The checks run
 * before the World is touched, so a state they refuse leaves the last picture as it was.
 */
#include "ui/drawing/animation_session.h"

#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ui/drawing/picture_replay.h"
#include "ui/drawing/side_by_side.h"

namespace groupsim::ui {
namespace {

std::string SizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

void CheckWorld(const GroupsimWorldState& state) {
    // These limits come first because the cell loop below multiplies Width by Height and reads
    // that many entries from CellGroups.
    if (state.Width < 1 || state.Height < 1 || state.Width > MaxWorldSide || state.Height > MaxWorldSide ||
        !state.CellGroups)
        throw std::invalid_argument("a world of " + SizeText(state.Width, state.Height) +
                                    " cells cannot be drawn");
    // The chart divides by Population, so zero must not get past this point.
    if (state.GroupCount < 1 || state.GroupCount > MaxGroups || state.Population < 1)
        throw std::invalid_argument("a world of " + std::to_string(state.GroupCount) + " groups and " +
                                    std::to_string(state.Population) + " agents cannot be drawn");
    // 0 is an empty cell and GroupCount itself is a valid group: with 5 groups, 0 to 5 pass and 6
    // is refused.
    for (const int32_t group : std::span(state.CellGroups, size_t(state.Width) * size_t(state.Height)))
        if (group < 0 || group > state.GroupCount)
            throw std::invalid_argument("a cell holds group " + std::to_string(group) + " of a world of " +
                                        std::to_string(state.GroupCount) + " groups");
}

// The animation itself starts at the first phase; a delay it would refuse is refused at once.
int CheckedDelay(int frameDelayMs) {
    GifDelayUnits(frameDelayMs);
    return frameDelayMs;
}

// A scale refused whatever the world is refused at once; its limit on pixels waits for the world.
int CheckedScale(int cellPixels) {
    CheckMapScale(1, 1, cellPixels);
    return cellPixels;
}

// The colours a run can bring: those of its groups and of an empty cell.
std::vector<QRgb> GroupRgbs(int groupCount, PaletteName palette) {
    std::vector<QRgb> colours;
    // The bound is inclusive because entry 0 is the empty cell: 3 groups give 4 colours.
    for (int g = 0; g <= groupCount; ++g) colours.push_back(ToRgb(GroupColour(uint8_t(g), palette)));
    return colours;
}

}  // namespace

// Members are initialised in the order the class declares them, so world_ exists before chart_
// takes its reference to it.
AnimationSession::AnimationSession(ByteSink sink, int frameDelayMs, int cellPixels)
    : sink_(std::move(sink)),
      frameDelayMs_(CheckedDelay(frameDelayMs)),
      cellPixels_(CheckedScale(cellPixels)),
      world_(std::make_unique<World>()),
      chart_(*world_) {}

void AnimationSession::SetPalette(PaletteName palette) {
    if (animation_) throw std::logic_error("an animation's palette is set before its first phase");
    palette_ = palette;
    chart_.SetPalette(palette);  // nothing is drawn yet: only the rounds to come
}

void AnimationSession::PhaseStarted(const GroupsimWorldState& state) {
    CheckWorld(state);
    CheckMapScale(state.Width, state.Height, cellPixels_);
    const QSize mapSize = MapView::ImageSize(state.Width, state.Height, cellPixels_);
    // Picture sizes are compared, not cell counts: every frame needs a map of the same size.
    if (map_ && map_->Image().size() != mapSize)
        throw std::invalid_argument("a phase's world of " + SizeText(state.Width, state.Height) +
                                    " cells in an animation whose world is " +
                                    SizeText(world_->Width(), world_->Height()));
    TakeCounts(state);
    world_->Grid.Resize(state.Width, state.Height);
    const int32_t* groups = state.CellGroups;
    // CellGroups runs down one column after another, while Grid counts from 1: in a world 3 wide
    // and 2 high, entry 2 is cell X = 2, Y = 1.
    for (int X = 1; X <= state.Width; ++X)
        for (int Y = 1; Y <= state.Height; ++Y) world_->Grid[X][Y].Group = *groups++;
    if (!map_) map_.emplace(*world_, cellPixels_, palette_);
    map_->ClearMap(HeadlessWindowSize);
    map_->DrawMap();
    chart_.DrawFrame(HeadlessWindowSize);
    if (!animation_) animation_.emplace(sink_, frameDelayMs_, GroupRgbs(state.GroupCount, palette_));
    AddFrame();
}

void AnimationSession::RoundFinished(const GroupsimWorldState& state, const GroupsimChartColumn& column) {
    if (!animation_) throw std::logic_error("a round of the animation came before any phase");
    CheckWorld(state);
    if (state.Width != world_->Width() || state.Height != world_->Height())
        throw std::invalid_argument("a round's world of " + SizeText(state.Width, state.Height) +
                                    " cells in a phase of " + SizeText(world_->Width(), world_->Height()));
    // DrawRound places a column by the remainder of round / 25, so round 26 starts a new page, but
    // round 0 would land in column 25.
    if (column.Round < 1)
        throw std::invalid_argument("a chart column of round " + std::to_string(column.Round));
    TakeCounts(state);
    const int32_t* groups = state.CellGroups;
    for (int X = 1; X <= state.Width; ++X) {
        // The pointer advances in the loop header so that it also moves on when an unchanged cell
        // is skipped.
        for (int Y = 1; Y <= state.Height; ++Y, ++groups) {
            TCell& cell = world_->Grid[X][Y];
            if (cell.Group == *groups) continue;
            cell.Group = *groups;
            map_->DrawCell(X, Y);
        }
    }
    // DrawRound reads the counts from the world, so they must be stored first.
    SetColumnCounts(*world_, column);
    chart_.DrawRound(column.Round);
    AddFrame();
}

void AnimationSession::Finish() {
    if (!animation_) throw std::logic_error("an animation needs a phase before it ends");
    animation_->Finish();
}

// Call only after CheckWorld: the narrowing to uint8_t relies on the range it enforces.
void AnimationSession::TakeCounts(const GroupsimWorldState& state) {
    world_->Population = state.Population;
    world_->GroupCount = uint8_t(state.GroupCount);
}

void AnimationSession::AddFrame() { animation_->AddFrame(SideBySide(map_->Image(), chart_.Image())); }

}  // namespace groupsim::ui
