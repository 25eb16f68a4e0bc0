// groupsim: the window, opened with the run its command line gives.

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "runs/files/provenance.h"
#include "runs/options/model_options.h"
#include "runs/options/usage_error.h"
#include "runs/records/picture_output.h"
#include "runs/request/run_arguments.h"
#include "runs/request/run_request.h"
#include "ui/window/destroyed_window_watch.h"
#include "ui/window/main_window.h"

namespace {

constexpr int UsageExitStatus = 2;

std::string UsageText() {
    std::string text =
        "Usage: groupsim [options]\n"
        "Opens the window with the run the options give set up; Start runs exactly that run.\n"
        "The options are groupsim-cli's model options (see groupsim-cli --help), with\n"
        "the same values and limits:\n";
    for (const groupsim::runs::ModelOption& option : groupsim::runs::ModelOptions())
        text += "  " + std::string(option.Name) + " " + std::string(option.Syntax) + "\n";
    return text +
           "  --seed N        every Start uses this seed (without it, each Start draws one from the clock)\n"
           "  --palette NAME  the map's colours: panel (the default) or clear, as View > Clear colours\n"
           "  --help, --version\n"
           "Qt's own options (-platform NAME, -display HOST:N, -style NAME, ...) go to Qt.\n";
}

// Qt's documented options of every application and of X11, which Qt takes
// out of the command line, with or without a second leading dash, and
// whether a value follows them.
struct QtOption {
    std::string_view Name;
    bool TakesValue;
};
constexpr QtOption QtOptions[] = {
    {"-platform", true},
    {"-platformpluginpath", true},
    {"-platformtheme", true},
    {"-plugin", true},
    {"-qwindowgeometry", true},
    {"-qwindowicon", true},
    {"-qwindowtitle", true},
    {"-session", true},
    {"-display", true},
    {"-geometry", true},
    {"-title", true},
    {"-icon", true},
    {"-name", true},
    {"-visual", true},
    {"-style", true},
    {"-stylesheet", true},
    {"-reverse", false},
    {"-widgetcount", false},
    {"-nograb", false},
    {"-dograb", false},
    {"-sync", false},
    {"-testability", false},
};

// Those that also take their value joined by "=".
constexpr std::string_view QtJoinedOptions[] = {"-style=", "-stylesheet=", "-qmljsdebugger="};

bool platformChosen = false;  // on the command line

// The command line less Qt's options, read before Qt starts, since Qt
// cannot start without a display and help, the version and refusals need none.
std::vector<std::string> OwnArguments(int argc, char** argv) {
    std::vector<std::string> own;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.starts_with("--")) arg.remove_prefix(1);
        if (std::ranges::any_of(QtJoinedOptions,
                                [arg](std::string_view form) { return arg.starts_with(form); }))
            continue;
        const auto* option = std::ranges::find(QtOptions, arg, &QtOption::Name);
        if (option == std::end(QtOptions)) {
            own.emplace_back(argv[i]);
            continue;
        }
        if (option->Name == "-platform") platformChosen = true;
        if (option->TakesValue) ++i;
    }
    return own;
}

// Qt's messages while it starts are held back: shown once it has started,
// and replaced by one line of ours where it cannot (no display), after which
// Qt would abort.
struct HeldMessage {
    QtMsgType Type;
    std::string Category;
    QString Text;
};
std::vector<HeldMessage> heldMessages;
QtMessageHandler qtHandler = nullptr;
// Where a display or a platform was asked for, Qt's own word on its platform says what failed.
[[noreturn]] void CannotStart() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::string reason = "Qt could not start its platform plugin";
    if (!platformChosen && !(platform && *platform) && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY")) {
        reason = "no display is set (neither DISPLAY nor WAYLAND_DISPLAY)";
    } else {
        for (const HeldMessage& message : heldMessages) {
            if (!message.Category.starts_with("qt.qpa")) continue;
            reason = message.Text.trimmed().toStdString();
            break;
        }
    }
    std::cerr << "groupsim: cannot open the window: " << reason << "; groupsim-cli runs without a display\n";
    std::_Exit(UsageExitStatus);
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) CannotStart();
    heldMessages.push_back({type, context.category ? context.category : "", text});
}

void ShowHeldMessages() {
    qInstallMessageHandler(qtHandler);
    for (const HeldMessage& message : heldMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.Category.c_str());
        if (qtHandler)
            qtHandler(message.Type, context, message.Text);
        else
            std::cerr << qFormatLogMessage(message.Type, context, message.Text).toStdString() << '\n';
    }
    heldMessages.clear();
}

// --palette is the window's own, no setting of a run: taken out of the
// arguments before they are read as a run's, its value as the pictures' is.
int TakePalette(std::vector<std::string>& args) {
    std::string palette = "panel";
    for (size_t i = 0; i < args.size();) {
        if (args[i] == "--palette" && i + 1 < args.size()) {
            palette = args[i + 1];
            args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
        } else if (args[i].starts_with("--palette=")) {
            palette = args[i].substr(std::string_view("--palette=").size());
            args.erase(args.begin() + long(i));
        } else {
            ++i;
        }
    }
    return groupsim::runs::ParsePalette(palette);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> own = OwnArguments(argc, argv);
    if (own.size() == 1 && (own[0] == "--help" || own[0] == "--version")) {
        std::cout << (own[0] == "--help"
                          ? UsageText()
                          : "groupsim " + std::string(groupsim::runs::GroupsimVersion()) + "\n");
        return 0;
    }
    // A scenario file is read here once, and the window keeps what was read.
    groupsim::runs::RunRequest request;
    int palette = GroupsimPanelPalette;
    try {
        palette = TakePalette(own);
        request = groupsim::runs::MakeRunRequest(groupsim::runs::ParseRunArguments(own));
    } catch (const std::exception& error) {
        std::cerr << "groupsim: " << error.what() << '\n';
        return UsageExitStatus;
    }

    qtHandler = qInstallMessageHandler(HoldMessage);
    QApplication application(argc, argv);
    ShowHeldMessages();
    // The window takes what Qt left of the command line, read again where Qt read it otherwise than we did.
    std::vector<std::string> left(argv + 1, argv + argc);
    try {
        palette = TakePalette(left);
        if (left != own) request = groupsim::runs::MakeRunRequest(groupsim::runs::ParseRunArguments(left));
    } catch (const std::exception& error) {
        std::cerr << "groupsim: " << error.what() << '\n';
        return UsageExitStatus;
    }
    groupsim::ui::MainWindow window(std::move(request));
    window.SetPalette(groupsim::ui::PaletteName(palette));
    const groupsim::ui::DestroyedWindowWatch watch(window);
    window.show();
    return application.exec();
}
