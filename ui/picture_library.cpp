// The entry points of libgroupsim-pictures, which groupsim-cli loads to write
// the map and the chart as PNG files and the run as an animated GIF.

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <clocale>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "animation_session.h"
#include "groupsim_pictures.h"
#include "picture_replay.h"

namespace groupsim::ui {
namespace {

// The CLI's standard error carries its own messages only: Qt's notes on the
// environment (no runtime directory and the like) are dropped, its errors kept.
QtMessageHandler previousHandler = nullptr;

void KeepErrors(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) previousHandler(type, context, message);
}

// Fonts need an application object. The CLI has none and no display server
// either, so it gets one on Qt's offscreen platform for the call, or for an
// animation's lifetime. Qt sets the C locale from the environment when it
// starts; the caller's is put back at once, since the run goes on beside an
// animation.
class OffscreenApplication {
public:
    OffscreenApplication() {
        if (QCoreApplication::instance()) return;
        const std::string locale = std::setlocale(LC_ALL, nullptr);
        previousHandler = qInstallMessageHandler(KeepErrors);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application_ = std::make_unique<QGuiApplication>(argc_, argv_);
        std::setlocale(LC_ALL, locale.c_str());
    }
    ~OffscreenApplication() {
        if (!application_) return;
        application_.reset();
        qInstallMessageHandler(previousHandler);
    }
    OffscreenApplication(const OffscreenApplication&) = delete;
    OffscreenApplication& operator=(const OffscreenApplication&) = delete;

private:
    // QGuiApplication keeps references to its arguments for its lifetime.
    static inline char name_[] = "groupsim-cli";
    static inline char* argv_[] = {name_, nullptr};
    static inline int argc_ = 1;

    std::unique_ptr<QGuiApplication> application_;
};

void WritePng(const QImage& image, const GroupsimPngSink& sink, const char* what) {
    if (!sink.Write) return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error(std::string("cannot encode the ") + what + " as PNG");
    sink.Write(sink.Context, bytes.constData(), size_t(bytes.size()));
}

// The animation's bytes go to the caller's sink; a sink that cannot take
// them fails the frame, and with it the animation.
ByteSink ToByteSink(GroupsimByteSink sink) {
    return [sink](const char* data, size_t size) {
        if (sink.Write(sink.Context, data, size) != 0)
            throw std::runtime_error("cannot write the animation's bytes");
    };
}

// Runs `work`, turning an exception into the C interface's error: a
// nonzero return and the reason in `error`. No exception crosses into C.
template <class Work>
int Reported(char* error, size_t errorSize, Work work) {
    try {
        work();
        return 0;
    } catch (const std::exception& failure) {
        std::snprintf(error, errorSize, "%s", failure.what());
        return 1;
    }
}

}  // namespace
}  // namespace groupsim::ui

// The application comes first, so that it outlives the views.
struct GroupsimAnimation {
    GroupsimAnimation(groupsim::ui::ByteSink sink, int frameDelayMs)
        : Session(std::move(sink), frameDelayMs) {}

    groupsim::ui::OffscreenApplication Application;
    groupsim::ui::AnimationSession Session;
};

#define GROUPSIM_EXPORT extern "C" __attribute__((visibility("default")))

GROUPSIM_EXPORT int groupsim_draw_pictures_v2(const GroupsimPictureRequest* request, char* error,
                                              size_t errorSize) {
    using namespace groupsim::ui;
    return Reported(error, errorSize, [request] {
        const OffscreenApplication application;
        const Pictures pictures = ReplayPictures(*request);
        WritePng(pictures.Map, request->Map, "map");
        WritePng(pictures.Chart, request->Chart, "chart");
    });
}

GROUPSIM_EXPORT GroupsimAnimation* groupsim_animation_open_v1(int32_t frameDelayMs, GroupsimByteSink sink,
                                                              char* error, size_t errorSize) {
    using namespace groupsim::ui;
    GroupsimAnimation* animation = nullptr;
    Reported(error, errorSize, [&] {
        if (!sink.Write) throw std::invalid_argument("an animation needs a sink for its bytes");
        animation = new GroupsimAnimation(ToByteSink(sink), frameDelayMs);
    });
    return animation;
}

GROUPSIM_EXPORT int groupsim_animation_phase_v1(GroupsimAnimation* animation, const GroupsimWorldState* world,
                                                char* error, size_t errorSize) {
    return groupsim::ui::Reported(error, errorSize, [=] { animation->Session.PhaseStarted(*world); });
}

GROUPSIM_EXPORT int groupsim_animation_round_v1(GroupsimAnimation* animation, const GroupsimWorldState* world,
                                                const GroupsimChartColumn* column, char* error,
                                                size_t errorSize) {
    return groupsim::ui::Reported(error, errorSize,
                                  [=] { animation->Session.RoundFinished(*world, *column); });
}

GROUPSIM_EXPORT int groupsim_animation_finish_v1(GroupsimAnimation* animation, char* error,
                                                 size_t errorSize) {
    return groupsim::ui::Reported(error, errorSize, [=] { animation->Session.Finish(); });
}

GROUPSIM_EXPORT void groupsim_animation_close_v1(GroupsimAnimation* animation) { delete animation; }
