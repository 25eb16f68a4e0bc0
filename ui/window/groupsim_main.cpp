// groupsim: the window, opened with the run its command line gives.

#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "runs/model_options.h"
#include "runs/provenance.h"
#include "runs/run_arguments.h"
#include "runs/usage_error.h"
#include "ui/window/destroyed_window_watch.h"
#include "ui/window/main_window.h"

namespace {

constexpr int UsageExitStatus = 2;

// The model options come from ModelOptions(), so the help follows that table by itself; --seed,
// --help and --version are written out by hand and need editing here.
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
           "  --help, --version\n";
}

}  // namespace

int main(int argc, char** argv) {
    // Qt takes its own options (-platform, -display, …) out of argv first.
    QApplication application(argc, argv);
    // The QApplication constructor lowers argc as it removes its options, so this range must be
    // taken after it.
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Either word counts only when it stands alone; next to other arguments it goes to
    // ParseRunArguments like the rest.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "--version")) {
        std::cout << (args[0] == "--help"
                          ? UsageText()
                          : "groupsim " + std::string(groupsim::runs::GroupsimVersion()) + "\n");
        return 0;
    }
    groupsim::runs::RunArguments arguments;
    try {
        arguments = groupsim::runs::ParseRunArguments(args);
    } catch (const std::exception& error) {
        // Bad arguments end the program before a window exists, with the reason on stderr.
        std::cerr << "groupsim: " << error.what() << '\n';
        return UsageExitStatus;
    }
    groupsim::ui::MainWindow window(std::move(arguments));
    // Declared after the window, so it is destroyed before it; both go before the QApplication
    // that widgets need.
    const groupsim::ui::DestroyedWindowWatch watch(window);
    window.show();
    return application.exec();
}
