// The entry point of libgroupsim-pictures, which groupsim-cli loads to write
// the map and the chart as PNG files.

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <clocale>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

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
// either, so it gets one on Qt's offscreen platform for the call. Qt resets
// the C locale when it starts; the caller's is put back afterwards.
class OffscreenApplication {
public:
    OffscreenApplication() : locale_(std::setlocale(LC_ALL, nullptr)) {
        if (QCoreApplication::instance()) return;
        previousHandler = qInstallMessageHandler(KeepErrors);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    ~OffscreenApplication() {
        if (!application_) return;
        application_.reset();
        qInstallMessageHandler(previousHandler);
        std::setlocale(LC_ALL, locale_.c_str());
    }
    OffscreenApplication(const OffscreenApplication&) = delete;
    OffscreenApplication& operator=(const OffscreenApplication&) = delete;

private:
    // QGuiApplication keeps references to its arguments for its lifetime.
    static inline char name_[] = "groupsim-cli";
    static inline char* argv_[] = {name_, nullptr};
    static inline int argc_ = 1;

    std::string locale_;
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

}  // namespace
}  // namespace groupsim::ui

extern "C" __attribute__((visibility("default"))) int groupsim_draw_pictures_v2(
    const GroupsimPictureRequest* request, char* error, size_t errorSize) {
    using namespace groupsim::ui;
    try {
        const OffscreenApplication application;
        const Pictures pictures = ReplayPictures(*request);
        WritePng(pictures.Map, request->Map, "map");
        WritePng(pictures.Chart, request->Chart, "chart");
        return 0;
    } catch (const std::exception& failure) {
        std::snprintf(error, errorSize, "%s", failure.what());
        return 1;
    }
}
