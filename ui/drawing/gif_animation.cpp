#include "ui/drawing/gif_animation.h"

#include <gif_lib.h>

#include <QRect>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

namespace groupsim::ui {
namespace {

constexpr int MaxColours = 256;
constexpr int MaxSide = 65535;

QRgb ColourAt(const QImage& image, int x, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x] & RGB_MASK;
}

std::string FrameName(int index) { return "frame " + std::to_string(index + 1); }

std::string SizeText(QSize size) {
    return std::to_string(size.width()) + " x " + std::to_string(size.height()) + " pixels";
}

std::string GifErrorText(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "giflib error " + std::to_string(code);
}

// The bounding box of the pixels that differ; empty when none does.
QRect ChangedRect(const QImage& before, const QImage& after) {
    const int width = after.width();
    int left = width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < after.height(); ++y) {
        const auto* was = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* is = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        if (std::memcmp(was, is, size_t(width) * sizeof(QRgb)) == 0) continue;
        int x1 = 0, x2 = width - 1;
        while (was[x1] == is[x1]) ++x1;
        while (was[x2] == is[x2]) --x2;
        left = std::min(left, x1);
        right = std::max(right, x2);
        if (top < 0) top = y;
        bottom = y;
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The smallest number of bits whose table holds `entries`; GIF tables have at least two entries.
int TableBits(int entries) {
    int bits = 1;
    while ((1 << bits) < entries) ++bits;
    return bits;
}

// A colour table in giflib's form, which giflib copies as it writes it.
class ColourTable {
public:
    explicit ColourTable(std::vector<GifColorType> entries)
        : entries_(std::move(entries)),
          map_{int(entries_.size()), TableBits(int(entries_.size())), false, entries_.data()} {}
    ColourTable(const ColourTable&) = delete;
    ColourTable& operator=(const ColourTable&) = delete;

    const ColorMapObject* Map() const { return &map_; }

private:
    std::vector<GifColorType> entries_;
    ColorMapObject map_;
};

}  // namespace

// Colours in the order they were first added, each with its index in the table.
class GifAnimation::Palette {
public:
    // False when the colour is new and the table is full.
    bool Add(QRgb colour) {
        if (index_.contains(colour)) return true;
        if (Size() == MaxColours) return false;
        index_.emplace(colour, Size());
        colours_.push_back(colour);
        return true;
    }
    // -1 when absent.
    int IndexOf(QRgb colour) const {
        const auto found = index_.find(colour);
        return found == index_.end() ? -1 : found->second;
    }
    bool ContainsAll(const Palette& other) const {
        return std::ranges::all_of(other.colours_, [this](QRgb colour) { return index_.contains(colour); });
    }
    int Size() const { return int(colours_.size()); }
    // The slot after the colours marks unchanged pixels, when the table has one to spare.
    int TransparentIndex() const { return Size() < MaxColours ? Size() : -1; }

    // Adds the colours of the rectangle's pixels, or with `before` only of
    // those that differ from it; false when they do not fit in one table.
    bool AddColoursOf(const QImage& frame, QRect rect, const QImage* before) {
        QRgb lastAdded = ~RGB_MASK;  // no pixel's colour
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QRgb colour = ColourAt(frame, x, y);
                if (colour == lastAdded || (before && colour == ColourAt(*before, x, y))) continue;
                if (!Add(colour)) return false;
                lastAdded = colour;
            }
        }
        return true;
    }

    // The table as written: padded with black to a power of two, leaving room for the transparent slot.
    ColourTable Table() const {
        std::vector<GifColorType> entries(size_t(1) << TableBits(Size() + (TransparentIndex() >= 0)));
        for (size_t i = 0; i < colours_.size(); ++i)
            entries[i] = {GifByteType(qRed(colours_[i])), GifByteType(qGreen(colours_[i])),
                          GifByteType(qBlue(colours_[i]))};
        return ColourTable(std::move(entries));
    }

private:
    std::vector<QRgb> colours_;
    std::unordered_map<QRgb, int> index_;
};

// One stored image: the rectangle, the table its indices refer to, and
// whether unchanged pixels are left transparent.
struct GifAnimation::Region {
    QRect Rect;
    const Palette* Colours = nullptr;
    bool LocalTable = false;
    bool Transparent = false;
};

int GifDelayUnits(int milliseconds) {
    if (milliseconds < 0 || milliseconds > GroupsimMaxFrameDelayMs)
        throw std::invalid_argument("a frame delay of " + std::to_string(milliseconds) +
                                    " ms is outside GIF's 0 to " + std::to_string(GroupsimMaxFrameDelayMs) +
                                    " ms");
    return (milliseconds + 5) / 10;
}

void GifAnimation::GifCloser::operator()(GifFileType* gif) const {
    int error = 0;
    EGifCloseFile(gif, &error);
}

GifAnimation::GifAnimation(ByteSink sink, int frameDelayMs, std::span<const QRgb> declaredColours)
    : sink_(std::move(sink)),
      delayUnits_(GifDelayUnits(frameDelayMs)),
      declaredColours_(declaredColours.begin(), declaredColours.end()),
      global_(std::make_unique<Palette>()),
      gif_(OpenGif()) {}

GifAnimation::~GifAnimation() {
    discarding_ = true;
    gif_.reset();
}

GifFileType* GifAnimation::OpenGif() {
    int error = 0;
    GifFileType* gif = EGifOpen(this, WriteBytes, &error);
    if (!gif) throw std::runtime_error("cannot start the animation: " + GifErrorText(error));
    EGifSetGifVersion(gif, true);  // the delays and the loop are GIF89a extensions
    return gif;
}

int GifAnimation::WriteBytes(GifFileType* gif, const unsigned char* data, int size) {
    auto& self = *static_cast<GifAnimation*>(gif->UserData);
    if (self.discarding_) return size;
    if (self.sinkFailure_) return 0;
    try {
        self.sink_(reinterpret_cast<const char*>(data), size_t(size));
        return size;
    } catch (...) {
        // The exception must not unwind through giflib's C frames.
        self.sinkFailure_ = std::current_exception();
        return 0;
    }
}

// giflib ignores failed writes in many places, so a sink's failure is checked on its own.
void GifAnimation::Check(int giflibResult, const char* what) {
    if (!sinkFailure_ && giflibResult != GIF_ERROR) return;
    const std::string reason = giflibResult == GIF_ERROR ? GifErrorText(gif_->Error) : "";
    discarding_ = true;
    gif_.reset();
    if (sinkFailure_) std::rethrow_exception(std::exchange(sinkFailure_, nullptr));
    throw std::runtime_error(std::string("cannot write the animation's ") + what + ": " + reason);
}

void GifAnimation::AddFrame(const QImage& input) {
    if (!gif_) throw std::logic_error("the animation was finished or has failed");
    const QImage frame = input.convertToFormat(QImage::Format_RGB32);
    if (frameCount_ == 0)
        WriteFirstFrame(frame);
    else
        WriteChange(frame);
    previous_ = frame;
    ++frameCount_;
}

void GifAnimation::WriteFirstFrame(const QImage& frame) {
    if (frame.isNull() || frame.width() > MaxSide || frame.height() > MaxSide)
        throw std::invalid_argument("the first frame, " + SizeText(frame.size()) +
                                    ", is empty or larger than " + SizeText({MaxSide, MaxSide}));
    Palette global;
    const bool fits =
        std::ranges::all_of(declaredColours_, [&](QRgb colour) { return global.Add(colour & RGB_MASK); }) &&
        global.AddColoursOf(frame, frame.rect(), nullptr);
    if (!fits)
        throw std::invalid_argument("the first frame and the declared colours hold more than 256 colours");
    *global_ = std::move(global);

    const ColourTable table = global_->Table();
    Check(EGifPutScreenDesc(gif_.get(), frame.width(), frame.height(), 8, 0, table.Map()),
          "screen descriptor");
    WriteLoopExtension();
    WriteRegion(frame, Region{frame.rect(), global_.get(), false, false});
}

void GifAnimation::WriteChange(const QImage& frame) {
    if (frame.size() != previous_.size())
        throw std::invalid_argument(FrameName(frameCount_) + " is " + SizeText(frame.size()) +
                                    "; the animation's frames are " + SizeText(previous_.size()));
    QRect rect = ChangedRect(previous_, frame);
    if (rect.isEmpty()) rect = QRect(0, 0, 1, 1);  // a frame that shows nothing new still takes its turn

    Palette changed;
    const bool changesFit = changed.AddColoursOf(frame, rect, &previous_);
    if (changesFit && global_->TransparentIndex() >= 0 && global_->ContainsAll(changed)) {
        WriteRegion(frame, Region{rect, global_.get(), false, true});
    } else if (changesFit && changed.TransparentIndex() >= 0) {
        WriteRegion(frame, Region{rect, &changed, true, true});
    } else {
        // No slot left for transparency: the rectangle is stored whole.
        Palette whole;
        if (!whole.AddColoursOf(frame, rect, nullptr))
            throw std::invalid_argument(FrameName(frameCount_) + " holds more than 256 colours in the " +
                                        SizeText(rect.size()) + " around its changes");
        WriteRegion(frame, Region{rect, &whole, true, false});
    }
}

void GifAnimation::WriteLoopExtension() {
    static constexpr char application[] = "NETSCAPE2.0";
    static constexpr unsigned char loopForever[] = {1, 0, 0};  // sub-block 1: a loop count of 0
    Check(EGifPutExtensionLeader(gif_.get(), APPLICATION_EXT_FUNC_CODE), "loop extension");
    Check(EGifPutExtensionBlock(gif_.get(), int(std::strlen(application)), application), "loop extension");
    Check(EGifPutExtensionBlock(gif_.get(), int(sizeof loopForever), loopForever), "loop extension");
    Check(EGifPutExtensionTrailer(gif_.get()), "loop extension");
}

void GifAnimation::WriteRegion(const QImage& frame, const Region& region) {
    const int transparent = region.Transparent ? region.Colours->TransparentIndex() : NO_TRANSPARENT_COLOR;
    const GraphicsControlBlock control{DISPOSE_DO_NOT, false, delayUnits_, transparent};
    GifByteType controlBytes[4];
    EGifGCBToExtension(&control, controlBytes);
    Check(EGifPutExtension(gif_.get(), GRAPHICS_EXT_FUNC_CODE, int(sizeof controlBytes), controlBytes),
          "frame delay");

    const QRect& rect = region.Rect;
    if (region.LocalTable) {
        const ColourTable table = region.Colours->Table();
        Check(
            EGifPutImageDesc(gif_.get(), rect.x(), rect.y(), rect.width(), rect.height(), false, table.Map()),
            "image descriptor");
    } else {
        Check(EGifPutImageDesc(gif_.get(), rect.x(), rect.y(), rect.width(), rect.height(), false, nullptr),
              "image descriptor");
    }

    std::vector<GifPixelType> line(size_t(rect.width()));
    QRgb lastColour = ~RGB_MASK;  // no pixel's colour
    int lastIndex = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb colour = ColourAt(frame, x, y);
            if (region.Transparent && colour == ColourAt(previous_, x, y)) {
                line[size_t(x - rect.left())] = GifPixelType(transparent);
                continue;
            }
            if (colour != lastColour) lastIndex = region.Colours->IndexOf(lastColour = colour);
            line[size_t(x - rect.left())] = GifPixelType(lastIndex);
        }
        Check(EGifPutLine(gif_.get(), line.data(), rect.width()), "pixels");
    }
    // giflib would drop its copy of a local table unfreed when the next image has none.
    if (region.LocalTable) {
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
    }
}

void GifAnimation::Finish() {
    if (!gif_) throw std::logic_error("the animation was finished or has failed");
    if (frameCount_ == 0) throw std::logic_error("an animation needs at least one frame");
    int error = 0;
    const int result = EGifCloseFile(gif_.release(), &error);
    if (sinkFailure_) std::rethrow_exception(std::exchange(sinkFailure_, nullptr));
    if (result == GIF_ERROR) throw std::runtime_error("cannot finish the animation: " + GifErrorText(error));
}

}  // namespace groupsim::ui
