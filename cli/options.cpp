#include "options.h"

#include <array>

#include "argument_scanner.h"
#include "output_file.h"

namespace groupsim::cli {
namespace {

struct FileOption {
    std::string_view Name;
    std::string Options::*Field;
};

constexpr std::array<FileOption, 3> FileOptions = {{
    {"--counts", &Options::CountsFile},
    {"--map-png", &Options::MapPngFile},
    {"--chart-png", &Options::ChartPngFile},
}};

const FileOption* FindFileOption(std::string_view name) {
    for (const FileOption& option : FileOptions)
        if (option.Name == name) return &option;
    return nullptr;
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    ArgumentScanner scanner(args);
    while (scanner.Next()) {
        const std::string& name = scanner.Name();
        if (name == "--help" || name == "--version") {
            scanner.ExpectNoValue();
            (name == "--help" ? options.Help : options.Version) = true;
        } else if (name == "--seed") {
            options.Seed = ParseSeed(scanner.Value());
        } else if (const FileOption* file = FindFileOption(name)) {
            std::string& path = options.*file->Field;
            path = scanner.Value();
            if (path.empty()) throw UsageError(name + " needs a file name");
        } else if (const SelectionOption* option = FindSelectionOption(name)) {
            options.Params.*option->Field = option->ItemOf(scanner.Value());
        } else {
            scanner.RejectUnknown();
        }
    }
    return options;
}

std::string ReproducingArguments(const WorldParams& params, uint32_t seed) {
    std::string text;
    for (const SelectionOption& option : SelectionOptions())
        text += std::string(option.Name) + " \"" +
                std::string(option.PanelSelection().Items[params.*option.Field]) + "\" ";
    return text + "--seed " + std::to_string(seed);
}

std::string UsageText() {
    std::string text =
        "Usage: groupsim-cli [options]\n"
        "Runs one simulation headless, as one press of Start in the window, and writes\n"
        "the run log to standard output.\n\nSelections (the panel's captions; default first):\n";
    const WorldParams defaults;
    for (const SelectionOption& option : SelectionOptions()) {
        const Selection& selection = option.PanelSelection();
        text += "  " + std::string(option.Name) + " C\n      " + std::string(selection.Caption) + ": \"" +
                std::string(selection.Items[defaults.*option.Field]) + "\"; one of " + option.ItemList() +
                "\n";
    }
    text +=
        "\nOther options:\n"
        "  --seed N       seed the random generator with N (0..4294967295); without it the\n"
        "                 clock gives the seed, which is printed on standard error\n"
        "  --counts FILE  write the group counts of every round as CSV\n"
        "  --map-png FILE\n"
        "                 write the map as the run leaves it, as a PNG picture\n"
        "  --chart-png FILE\n"
        "                 write the evolution chart as the run leaves it, as a PNG picture\n"
        "                 (pictures are drawn by libgroupsim-pictures.so beside groupsim-cli)\n"
        "  --help         show this text\n"
        "  --version      show the version\n"
        "\ngroupsim-cli sweep [options] runs many combinations and replications at once;\n"
        "see groupsim-cli sweep --help.\n"
        "groupsim-cli merge [--out FILE] FILE... merges the files of a sweep's parts into\n"
        "those of the whole sweep; see groupsim-cli merge --help.\n";
    return text + OutputFilesHelp +
           "\nExit status: 0 on success, 2 on a bad command line or an output that cannot be\n"
           "written; a run ended by a signal dies of that signal.\n";
}

}  // namespace groupsim::cli
