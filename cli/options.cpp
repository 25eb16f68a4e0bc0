#include "options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>

namespace groupsim::cli {
namespace {

struct SelectionOption {
    std::string_view Name;
    int WorldParams::*Field;
};

// In the order of the panel's radio groups, which is also the order in
// which a reproducing command line lists them.
constexpr std::array<SelectionOption, 6> SelectionOptions = {{
    {"--condition", &WorldParams::Condition},
    {"--play-mode", &WorldParams::PlayMode},
    {"--threshold", &WorldParams::ThresholdItem},
    {"--distance-par", &WorldParams::DistancePar},
    {"--impact", &WorldParams::ImpactDist},
    {"--search-dist", &WorldParams::SearchDist},
}};

struct FileOption {
    std::string_view Name;
    std::string Options::*Field;
};

constexpr std::array<FileOption, 3> FileOptions = {{
    {"--counts", &Options::CountsFile},
    {"--map-png", &Options::MapPngFile},
    {"--chart-png", &Options::ChartPngFile},
}};

const Selection& SelectionOf(const SelectionOption& option) {
    for (const Selection& selection : Selections())
        if (selection.Field == option.Field) return selection;
    throw std::logic_error("no panel selection for " + std::string(option.Name));
}

std::string ItemList(const Selection& selection) {
    std::string list;
    for (std::string_view item : selection.Items) list += (list.empty() ? "\"" : ", \"") + std::string(item) + "\"";
    return list;
}

uint32_t ParseSeed(const std::string& text) {
    uint32_t seed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw UsageError("--seed: \"" + text + "\" is not a whole number in 0..4294967295");
    return seed;
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (const size_t eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        if (name == "--help" || name == "--version") {
            if (inlineValue) throw UsageError(name + " takes no value");
            (name == "--help" ? options.Help : options.Version) = true;
            continue;
        }
        const auto takeValue = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
            return args[++i];
        };
        if (name == "--seed") {
            options.Seed = ParseSeed(takeValue());
        } else if (auto file = std::find_if(FileOptions.begin(), FileOptions.end(),
                                            [&](const FileOption& o) { return o.Name == name; });
                   file != FileOptions.end()) {
            std::string& path = options.*file->Field;
            path = takeValue();
            if (path.empty()) throw UsageError(name + " needs a file name");
        } else if (auto option = std::find_if(SelectionOptions.begin(), SelectionOptions.end(),
                                              [&](const SelectionOption& o) { return o.Name == name; });
                   option != SelectionOptions.end()) {
            const Selection& selection = SelectionOf(*option);
            const std::string caption = takeValue();
            const int item = ItemIndex(selection, caption);
            if (item < 0)
                throw UsageError(name + ": \"" + caption + "\" is not one of " + ItemList(selection));
            options.Params.*option->Field = item;
        } else {
            throw UsageError("unknown option \"" + args[i] + "\" (see --help)");
        }
    }
    return options;
}

std::string ReproducingArguments(const WorldParams& params, uint32_t seed) {
    std::string text;
    for (const SelectionOption& option : SelectionOptions) {
        const Selection& selection = SelectionOf(option);
        text += std::string(option.Name) + " \"" + std::string(selection.Items[params.*option.Field]) + "\" ";
    }
    return text + "--seed " + std::to_string(seed);
}

std::string UsageText() {
    std::string text =
        "Usage: groupsim-cli [options]\n"
        "Runs one simulation headless, as one press of Start in the window, and writes\n"
        "the run log to standard output.\n\nSelections (the panel's captions; default first):\n";
    for (const SelectionOption& option : SelectionOptions) {
        const Selection& selection = SelectionOf(option);
        const WorldParams defaults;
        text += "  " + std::string(option.Name) + " C\n      " + std::string(selection.Caption) + ": \"" +
                std::string(selection.Items[defaults.*option.Field]) + "\"; one of " + ItemList(selection) + "\n";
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
        "\nExit status: 0 on success, 2 on a bad command line or a file that cannot be written.\n";
    return text;
}

}  // namespace groupsim::cli
