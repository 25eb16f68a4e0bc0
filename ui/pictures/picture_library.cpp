// The entry points of libgroupsim-pictures, which groupsim-cli loads to write
// the map and the chart as PNG files and the run as an animated GIF.

#include <pthread.h>

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "include/groupsim_pictures.h"
#include "ui/drawing/animation_session.h"
#include "ui/drawing/picture_replay.h"

namespace groupsim::ui {
namespace {

// The CLI's standard error carries its own messages only: Qt's notes on the
// environment (no runtime directory and the like) are dropped, its errors kept.
QtMessageHandler previousHandler = nullptr;

void KeepErrors(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) previousHandler(type, context, message);
}

// Qt is entered from one thread of the library's own, whatever thread calls:
// Qt's objects, its plugins' among them, belong to the thread that made them
// and are left pointing at freed memory when that thread ends, as a caller's
// thread may (a Python thread) while others go on drawing. The thread never
// ends, so that what Qt keeps until the process exits keeps its thread too.
// Calls run one at a time.
class QtThread {
public:
    // Runs `work` on the thread and waits for it; what it throws is thrown here.
    static void Run(const std::function<void()>& work) { Instance().Call(work); }

private:
    QtThread() {
        std::thread([this] { Serve(); }).detach();
    }

    static QtThread& Instance() {
        const std::lock_guard lock(starting_);
        if (!instance_) {
            static const int registered = pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
            (void)registered;
            instance_ = new QtThread;
        }
        return *instance_;
    }

    void Call(const std::function<void()>& work) {
        const std::lock_guard turn(callers_);
        std::unique_lock lock(mutex_);
        work_ = &work;
        done_ = false;
        changed_.notify_all();
        changed_.wait(lock, [this] { return done_; });
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

    void Serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return work_ != nullptr; });
            try {
                (*work_)();
            } catch (...) {
                failure_ = std::current_exception();
            }
            work_ = nullptr;
            done_ = true;
            changed_.notify_all();
        }
    }

    // A fork waits for the call in progress, so that the child finds none of
    // Qt's locks held; the child has no Qt thread, and makes its own.
    static void BeforeFork() {
        starting_.lock();
        if (instance_) instance_->callers_.lock();
    }
    static void AfterForkInParent() {
        if (instance_) instance_->callers_.unlock();
        starting_.unlock();
    }
    static void AfterForkInChild() {
        instance_ = nullptr;
        starting_.unlock();
    }

    static inline std::mutex starting_;
    static inline QtThread* instance_ = nullptr;  // never freed: its thread serves until the process ends

    std::mutex callers_;  // held by a caller for the whole of its call
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* work_ = nullptr;
    bool done_ = false;
    std::exception_ptr failure_;
};

// Fonts need an application object. The CLI has none and no display server
// either, so one is made on Qt's offscreen platform when its first user comes
// (a call, or an animation for its lifetime) and destroyed when the last one
// goes; users come and go on the Qt thread alone. Qt sets the C locale from
// the environment when it starts; the caller's is put back at once, since the
// run goes on beside an animation.
class OffscreenApplication {
public:
    OffscreenApplication() {
        if (users_++ > 0 || QCoreApplication::instance()) return;
        const std::string locale = std::setlocale(LC_ALL, nullptr);
        previousHandler = qInstallMessageHandler(KeepErrors);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application_ = new QGuiApplication(argc_, argv_);
        std::setlocale(LC_ALL, locale.c_str());
    }
    ~OffscreenApplication() {
        if (--users_ > 0 || !application_) return;
        delete std::exchange(application_, nullptr);
        qInstallMessageHandler(previousHandler);
    }
    OffscreenApplication(const OffscreenApplication&) = delete;
    OffscreenApplication& operator=(const OffscreenApplication&) = delete;

private:
    // QGuiApplication keeps references to its arguments for its lifetime.
    static inline char name_[] = "groupsim-cli";
    static inline char* argv_[] = {name_, nullptr};
    static inline int argc_ = 1;

    static inline int users_ = 0;
    // Not destroyed at exit if a user is left then: only the Qt thread may.
    static inline QGuiApplication* application_ = nullptr;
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

// Runs `work` on the Qt thread, turning an exception into the C interface's
// error: a nonzero return and the reason in `error`. No exception crosses
// into C.
template <class Work>
int Reported(char* error, size_t errorSize, Work work) {
    try {
        QtThread::Run(work);
        return 0;
    } catch (const std::exception& failure) {
        std::snprintf(error, errorSize, "%s", failure.what());
    } catch (...) {
        std::snprintf(error, errorSize, "%s", "the picture library failed for a reason it cannot tell");
    }
    return 1;
}

}  // namespace
}  // namespace groupsim::ui

// The application comes first, so that it outlives the views.
struct GroupsimAnimation {
    GroupsimAnimation(groupsim::ui::ByteSink sink, int frameDelayMs, int cellPixels)
        : Session(std::move(sink), frameDelayMs, cellPixels) {}

    groupsim::ui::OffscreenApplication Application;
    groupsim::ui::AnimationSession Session;
};

#define GROUPSIM_EXPORT extern "C" __attribute__((visibility("default")))

GROUPSIM_EXPORT int groupsim_draw_pictures_v4(const GroupsimPictureRequest* request, char* error,
                                              size_t errorSize) {
    using namespace groupsim::ui;
    return Reported(error, errorSize, [request] {
        const OffscreenApplication application;
        const Pictures pictures = ReplayPictures(*request);
        WritePng(pictures.Map, request->Map, "map");
        WritePng(pictures.Chart, request->Chart, "chart");
    });
}

GROUPSIM_EXPORT int groupsim_draw_pictures_v3(const GroupsimPictureRequestV3* request, char* error,
                                              size_t errorSize) {
    const GroupsimPictureRequest panelPalette{request->Width,       request->Height,     request->Population,
                                              request->GroupCount,  request->CellGroups, request->Columns,
                                              request->ColumnCount, request->Map,        request->Chart,
                                              request->CellPixels,  GroupsimPanelPalette};
    return groupsim_draw_pictures_v4(&panelPalette, error, errorSize);
}

GROUPSIM_EXPORT int groupsim_draw_pictures_v2(const GroupsimPictureRequestV2* request, char* error,
                                              size_t errorSize) {
    const GroupsimPictureRequest panelMap{request->Width,          request->Height,     request->Population,
                                          request->GroupCount,     request->CellGroups, request->Columns,
                                          request->ColumnCount,    request->Map,        request->Chart,
                                          GroupsimPanelCellPixels, GroupsimPanelPalette};
    return groupsim_draw_pictures_v4(&panelMap, error, errorSize);
}

GROUPSIM_EXPORT GroupsimAnimation* groupsim_animation_open_v2(int32_t frameDelayMs, int32_t cellPixels,
                                                              GroupsimByteSink sink, char* error,
                                                              size_t errorSize) {
    using namespace groupsim::ui;
    GroupsimAnimation* animation = nullptr;
    Reported(error, errorSize, [&] {
        if (!sink.Write) throw std::invalid_argument("an animation needs a sink for its bytes");
        animation = new GroupsimAnimation(ToByteSink(sink), frameDelayMs, cellPixels);
    });
    return animation;
}

GROUPSIM_EXPORT GroupsimAnimation* groupsim_animation_open_v1(int32_t frameDelayMs, GroupsimByteSink sink,
                                                              char* error, size_t errorSize) {
    return groupsim_animation_open_v2(frameDelayMs, GroupsimPanelCellPixels, sink, error, errorSize);
}

GROUPSIM_EXPORT int groupsim_animation_palette_v1(GroupsimAnimation* animation, int32_t palette, char* error,
                                                  size_t errorSize) {
    using namespace groupsim::ui;
    return Reported(error, errorSize, [=] { animation->Session.SetPalette(CheckedPalette(palette)); });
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

// A close has no error to give: an animation that cannot be freed is left.
GROUPSIM_EXPORT void groupsim_animation_close_v1(GroupsimAnimation* animation) {
    try {
        groupsim::ui::QtThread::Run([=] { delete animation; });
    } catch (...) {
    }
}
