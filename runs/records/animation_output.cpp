/*
 * Feeds a run to the picture library one frame at a time. The constructor looks up the library's
 * functions and opens the animation; each phase start and round end then describes the world in
 * state_ for the library, and Finish ends the file. The encoded bytes come back through
 * WriteToFile into the output file. Results of the calls after opening go through Check, which
 * takes the library's message from the shared buffer error_.
 */
#include "runs/records/animation_output.h"

#include <stdexcept>
#include <string>

#include "runs/options/model_options.h"
#include "runs/options/quoted.h"
#include "runs/options/usage_error.h"
#include "runs/records/chart_recorder.h"
#include "runs/records/picture_loader.h"

namespace groupsim::runs {

// Only whole steps of GIF's hundredths: a delay is shown as asked, or refused.
int ParseFrameDelay(const std::string& text) {
    const int delay = ParseWholeNumber(text, GroupsimMinFrameDelayMs, GroupsimMaxFrameDelayMs);
    // A negative number stands for text that ParseWholeNumber refused. A delay within the limits
    // can still fail on the remainder: with a step of 10, 45 leaves 5 and is refused.
    if (delay < 0 || delay % GroupsimFrameDelayStepMs != 0)
        throw UsageError("--frame-delay: " + Quoted(text) + " is not a whole number of milliseconds in " +
                         std::to_string(GroupsimMinFrameDelayMs) + ".." +
                         std::to_string(GroupsimMaxFrameDelayMs) + " that is a multiple of " +
                         std::to_string(GroupsimFrameDelayStepMs));
    return delay;
}
namespace {

constexpr const char* OptionName = "--animation";

// Called from the library's C code, which no exception may cross.
int WriteToFile(void* context, const char* data, size_t size) {
    try {
        // The context is the OutputFile address that the constructor passes along with this
        // function, so the two must change together.
        std::ostream& stream = static_cast<OutputFile*>(context)->Stream();
        return stream.write(data, std::streamsize(size)) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

}  // namespace

AnimationOutput::AnimationOutput(OutputFile& file, int frameDelayMs, int cellPixels, int palette)
    : file_(file),
      phase_(LoadPictureFunction<GroupsimAnimationPhase>(OptionName, GROUPSIM_ANIMATION_PHASE)),
      round_(LoadPictureFunction<GroupsimAnimationRound>(OptionName, GROUPSIM_ANIMATION_ROUND)),
      finish_(LoadPictureFunction<GroupsimAnimationFinish>(OptionName, GROUPSIM_ANIMATION_FINISH)),
      animation_(nullptr, LoadPictureFunction<GroupsimAnimationClose>(OptionName, GROUPSIM_ANIMATION_CLOSE)) {
    const auto open = LoadPictureFunction<GroupsimAnimationOpen>(OptionName, GROUPSIM_ANIMATION_OPEN);
    // animation_ already holds the close function as its deleter, so an exception from the palette
    // call below still closes the animation.
    animation_.reset(open(frameDelayMs, cellPixels, {WriteToFile, &file_}, error_.data(), error_.size()));
    if (!animation_) throw std::runtime_error(std::string(OptionName) + ": " + error_.data());
    // The panel's palette is the animation's own, asked for by no call.
    if (palette != GroupsimPanelPalette)
        Check(LoadPictureFunction<GroupsimAnimationPalette>(OptionName, GROUPSIM_ANIMATION_PALETTE)(
            animation_.get(), palette, error_.data(), error_.size()));
}

void AnimationOutput::PhaseStarted(const RunState&, const World& world) {
    Check(phase_(animation_.get(), &StateOf(world), error_.data(), error_.size()));
}

void AnimationOutput::RoundFinished(const RunState& run, const World& world) {
    const GroupsimChartColumn column = ChartColumn(world, run.Round);
    Check(round_(animation_.get(), &StateOf(world), &column, error_.data(), error_.size()));
}

void AnimationOutput::Finish() { Check(finish_(animation_.get(), error_.data(), error_.size())); }

// The state returned points into cellGroups_, which the next call refills, so it describes only
// the latest frame and must not be kept across frames.
const GroupsimWorldState& AnimationOutput::StateOf(const World& world) {
    CopyCellGroups(world, cellGroups_);
    state_ = {world.Width(), world.Height(), world.Population, world.GroupCount, cellGroups_.data()};
    return state_;
}

// A write that failed is told as the system told it; anything else as the library does.
void AnimationOutput::Check(int result) {
    if (result == 0) return;
    file_.CheckWrites();
    throw std::runtime_error(std::string(OptionName) + ": " + error_.data());
}

}  // namespace groupsim::runs
