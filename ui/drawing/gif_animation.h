#pragma once

#include <QImage>
#include <QRgb>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "include/groupsim_pictures.h"

struct GifFileType;

namespace groupsim::ui {

// GIF keeps a frame's delay in hundredths of a second: milliseconds are
// rounded to the nearest hundredth, halves up, so 200 ms is 20 and 5 ms is 1.
// Throws std::invalid_argument outside 0..GroupsimMaxFrameDelayMs.
int GifDelayUnits(int milliseconds);

// Receives the file's bytes, in pieces. It may throw: the exception reaches
// the caller of the GifAnimation call that wrote the bytes.
using ByteSink = std::function<void(const char* data, size_t size)>;

// Writes frames of one size as an animated GIF that loops forever, frame by
// frame as they come, keeping only the previous frame.
//
// Colours are exact: no dithering, no reduction. The global colour table
// holds the declared colours and those of the first frame, in that order,
// and a spare slot for transparency. Each later frame stores only the
// rectangle around the pixels that differ from the previous frame (one pixel
// when none differs, so that every frame given is a frame shown), drawn over
// the previous one with the unchanged pixels inside it transparent: that
// halves a run's file against storing the rectangle whole. A frame whose
// changes bring colours the global table lacks gets a local table. A frame is
// refused when its colours do not fit one table of 256: the first frame's
// with the declared ones, a later frame's within its rectangle.
class GifAnimation {
public:
    explicit GifAnimation(ByteSink sink, int frameDelayMs = GroupsimDefaultFrameDelayMs,
                          std::span<const QRgb> declaredColours = {});
    // Without Finish the file stays unfinished and the sink hears nothing more.
    ~GifAnimation();
    GifAnimation(const GifAnimation&) = delete;
    GifAnimation& operator=(const GifAnimation&) = delete;

    // Throws std::invalid_argument for a frame that cannot be stored, before
    // writing anything of it. When writing fails it throws the sink's
    // exception, or giflib's error as std::runtime_error, and the animation
    // takes no more frames (std::logic_error).
    void AddFrame(const QImage& frame);
    // Ends the file; needs at least one frame.
    void Finish();

private:
    struct GifCloser {
        void operator()(GifFileType* gif) const;
    };
    class Palette;
    struct Region;

    static int WriteBytes(GifFileType* gif, const unsigned char* data, int size);
    void WriteFirstFrame(const QImage& frame);
    void WriteChange(const QImage& frame);
    void WriteRegion(const QImage& frame, const Region& region);
    void WriteLoopExtension();
    void Check(int giflibResult, const char* what);
    GifFileType* OpenGif();

    ByteSink sink_;
    int delayUnits_;
    std::vector<QRgb> declaredColours_;
    std::unique_ptr<Palette> global_;
    std::unique_ptr<GifFileType, GifCloser> gif_;
    std::exception_ptr sinkFailure_;
    bool discarding_ = false;
    QImage previous_;
    int frameCount_ = 0;
};

}  // namespace groupsim::ui
