#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "include/groupsim_pictures.h"
#include "model/run_events.h"
#include "runs/files/output_file.h"

namespace groupsim::runs {

// The value of --frame-delay, within the limits of groupsim_pictures.h;
// UsageError for a delay that the file could not keep as asked.
int ParseFrameDelay(const std::string& text);

// The run as an animated GIF, streamed to its output as the run goes: at each
// phase start and each round's end the picture library draws the map and the
// chart as the window shows them and encodes the frame at once.
class AnimationOutput : public RunEvents {
public:
    // Loads the library and starts the animation, its map drawn cellPixels
    // pixels a cell (GroupsimPanelCellPixels: the panel's map box), its
    // frames in the palette given; throws std::runtime_error naming
    // --animation when it cannot.
    AnimationOutput(OutputFile& file, int frameDelayMs, int cellPixels = GroupsimPanelCellPixels,
                    int palette = GroupsimPanelPalette);

    // Each throws std::runtime_error when the frame cannot be drawn or written.
    void PhaseStarted(const RunState& run, const World& world) override;
    void RoundFinished(const RunState& run, const World& world) override;
    // Ends the file.
    void Finish();

private:
    const GroupsimWorldState& StateOf(const World& world);
    void Check(int result);

    OutputFile& file_;
    GroupsimAnimationPhase phase_;
    GroupsimAnimationRound round_;
    GroupsimAnimationFinish finish_;
    std::unique_ptr<GroupsimAnimation, GroupsimAnimationClose> animation_;
    std::vector<int32_t> cellGroups_;  // the latest frame's, its room kept for the next
    GroupsimWorldState state_{};
    std::array<char, 256> error_{};
};

}  // namespace groupsim::runs
