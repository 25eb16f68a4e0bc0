/*
 * Reads the command line of a single run into Options and builds its help text. ParseOptions
 * offers each argument first to the shared model and seed options, then to the options known here,
 * then to the table of outputs, and checks how options fit together only after the last one.
 * UsageText walks the tables of model options and outputs, so a new row shows up in the help
 * without a change here; OptionHelp and Wrapped lay the rows out in two columns.
 */
#include "cli/options.h"

#include <array>
#include <cstdio>

#include "runs/files/output_file.h"
#include "runs/options/argument_scanner.h"
#include "runs/options/model_options.h"
#include "runs/options/quoted.h"
#include "runs/options/selection_options.h"
#include "runs/records/picture_output.h"
#include "runs/records/world_csv.h"

namespace groupsim::cli {
using namespace runs;
namespace {

// "1 #0000ff, 2 #a6caf0, ..., empty #000000".
std::string GroupColourList() {
    // Entry 0 is the colour of empty cells and entry g that of group g, which is why the loop
    // starts at 1 and entry 0 is added at the end.
    const std::array<uint32_t, GroupsimMaxGroups + 1> rgb = GROUPSIM_GROUP_COLOURS_RGB;
    std::string list;
    // Room for "#", six hex digits and the closing null. A colour must therefore stay within 24
    // bits, or snprintf cuts it short.
    char hex[8];
    for (size_t g = 1; g < rgb.size(); ++g) {
        std::snprintf(hex, sizeof hex, "#%06x", unsigned(rgb[g]));
        // Starts a new line after every fifth group. Its 17 spaces match Indent in OptionHelp and
        // must change with it. The last group needs a separator too, since the empty colour
        // follows it.
        list += std::to_string(g) + " " + hex + (g % 5 == 0 ? ",\n                 " : ", ");
    }
    std::snprintf(hex, sizeof hex, "#%06x", unsigned(rgb[0]));
    return list + "empty " + hex;
}

// As many rounds as --max-rounds allows.
int MostRoundsInAPhase() { return int(FindModelOption("--max-rounds")->Limits->Most); }

}  // namespace

// Fills lines greedily. With indent 2, width 12 and a lead of two spaces, "alpha beta gamma" gives
// "  alpha beta", exactly 12 characters, then "  gamma". A word too long for the width is not cut
// but gets a line that runs over. An empty text gives the lead and a line break.
std::string Wrapped(std::string lead, std::string_view text, size_t indent, size_t width) {
    std::string line = std::move(lead), wrapped;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        // A line longer than the indent already holds something, a word or a long lead, and needs
        // a space before the next word. A line of just the indent takes the word directly, and is
        // never broken off, so no blank line arises.
        if (line.size() > indent && line.size() + 1 + word.size() > width) {
            wrapped += line + '\n';
            line = std::string(indent, ' ');
        } else if (line.size() > indent) {
            line += ' ';
        }
        line += word;
        start = end + 1;
    }
    return wrapped + line + '\n';
}

namespace {

// "  --world WxH    the world's ...": the help beside the name where it fits, below it otherwise.
std::string OptionHelp(std::string_view name, std::string_view syntax, std::string_view help,
                       size_t width = 82) {
    // The column where the help text begins. "  --world WxH" has 13 characters and is padded to
    // 17; "  --initial-world FILE" has 22, so its help starts on the next line. A lead of exactly
    // 17 also breaks, as no space would be left between it and the help.
    constexpr size_t Indent = 17;
    std::string lead = "  " + std::string(name) + " " + std::string(syntax);
    if (lead.size() < Indent)
        lead.resize(Indent, ' ');
    else
        lead += '\n' + std::string(Indent, ' ');
    // Only the last line of the lead goes to Wrapped, which counts width from the start of what it
    // gets. Without a line break rfind gives npos, and npos + 1 wraps to 0: the head is then empty
    // and the whole lead is wrapped.
    const size_t lineStart = lead.rfind('\n') + 1;
    const std::string head = lead.substr(0, lineStart);
    return head + Wrapped(lead.substr(lineStart), help, Indent, width);
}

// The help of an output, from its row, within 80 columns; then that of the
// options that shape it.
std::string OutputHelp(const RunOutput& output) {
    std::string text = OptionHelp(output.Option, "FILE", output.Help, 80);
    // The extra text is set by hand and not wrapped, so its lines must keep to the columns
    // themselves. An option shared by several outputs is described once, under one of them.
    switch (output.Kind) {
        case RunOutputKind::MapPng:
            return text +
                   "                 in the groups' colours:\n"
                   "                 " +
                   GroupColourList() +
                   "\n"
                   "                 It is the window's map, 400 x 400 pixels, unless --cell-pixels\n"
                   "                 says otherwise: cells as large as fit (8 pixels with a black\n"
                   "                 ring on the 50 x 50 world), a world of more than 400 cells a\n"
                   "                 side sampled, centred in a grey (#a0a0a4) margin\n";
        case RunOutputKind::Animation:
            return text +
                   "  --frame-delay MS\n"
                   "                 how long each frame of --animation shows, 10..655350 ms in\n"
                   "                 steps of 10 (default 200)\n"
                   "  --cell-pixels N\n"
                   "                 draw every cell of the map of --map-png and --animation as\n"
                   "                 N x N pixels, 1..64, ringed in black from 5 pixels: a W x H\n"
                   "                 world gives a map of W*N x H*N pixels, at most 16777216\n"
                   "                 (4096 x 4096); the chart keeps its size\n"
                   "  --palette NAME\n"
                   "                 the colours of --map-png, --chart-png and --animation: panel\n"
                   "                 (the default, the window's) or clear, which stays apart for\n"
                   "                 colour-blind eyes and in greyscale: white empty cells, groups\n"
                   "                 1-4 #2d1e8f, #d1343a, #2aa89a, #efc000 (docs/model.md)\n"
                   "                 (pictures are drawn by libgroupsim-pictures.so, loaded only\n"
                   "                 for them)\n";
        case RunOutputKind::Worlds:
            return text +
                   "  --world-every K\n"
                   "                 the K of --worlds (default 1: every round)\n";
        default:
            return text;
    }
}

}  // namespace

// Throws UsageError on what it refuses itself. The closing checks also run when --help or
// --version was given, so a bad combination is reported instead of the help.
Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    // These flags are needed because a value cannot tell whether its option was given:
    // "--frame-delay 200" sets the default, yet still requires --animation.
    bool frameDelayGiven = false;
    bool cellPixelsGiven = false;
    bool paletteGiven = false;
    bool worldEveryGiven = false;
    ArgumentScanner scanner(args);
    while (scanner.Next()) {
        // Take returns true when it has dealt with the argument, value included; the names below
        // are those it leaves.
        if (options.Take(scanner)) continue;
        const std::string& name = scanner.Name();
        if (name == "--help" || name == "--version") {
            scanner.ExpectNoValue();
            (name == "--help" ? options.Help : options.Version) = true;
        } else if (name == "--world-every") {
            const std::string every = scanner.Value();
            // A negative result marks text that is no number in the range. It cannot be confused
            // with a valid value, as the least allowed is 1.
            options.WorldEvery = ParseWholeNumber(every, 1, MostRoundsInAPhase());
            if (options.WorldEvery < 0)
                throw UsageError("--world-every: " + Quoted(every) +
                                 " is not a whole number of rounds in 1.." +
                                 std::to_string(MostRoundsInAPhase()));
            worldEveryGiven = true;
        } else if (name == "--frame-delay") {
            options.FrameDelayMs = ParseFrameDelay(scanner.Value());
            frameDelayGiven = true;
        } else if (name == "--cell-pixels") {
            options.CellPixels = ParseCellPixels(scanner.Value());
            cellPixelsGiven = true;
        } else if (name == "--palette") {
            options.Palette = ParsePalette(scanner.Value());
            paletteGiven = true;
        } else if (const RunOutput* output = FindRunOutput(name)) {
            std::string& path = options.OutputFiles[size_t(output->Kind)];
            path = scanner.Value();
            // Writes takes an empty path as "not asked for", so an empty name would otherwise drop
            // the output without a word.
            if (path.empty()) throw UsageError(name + " needs a file name");
        } else {
            scanner.RejectUnknown();
        }
    }
    // From here on the whole line is known, so "--frame-delay 50" may stand before the --animation
    // it depends on.
    if (frameDelayGiven && !options.Writes(RunOutputKind::Animation))
        throw UsageError("--frame-delay needs --animation, whose frames it times");
    if (worldEveryGiven && !options.Writes(RunOutputKind::Worlds))
        throw UsageError("--world-every needs --worlds, whose rounds it picks");
    if (cellPixelsGiven && !options.Writes(RunOutputKind::MapPng) &&
        !options.Writes(RunOutputKind::Animation))
        throw UsageError("--cell-pixels needs --map-png or --animation, whose map it scales");
    if (paletteGiven && !options.Writes(RunOutputKind::MapPng) && !options.Writes(RunOutputKind::ChartPng) &&
        !options.Writes(RunOutputKind::Animation))
        throw UsageError("--palette needs --map-png, --chart-png or --animation, whose colours it sets");
    // Needs the final world size, hence its place after the loop. A 64 x 64 world at 64 pixels a
    // cell gives a map of 4096 x 4096, just the most that the help allows.
    if (cellPixelsGiven)
        CheckCellPixels(options.CellPixels, options.Model.Params.Width, options.Model.Params.Height);
    CheckPopulation(options.Model.Params);
    CheckOwnWorld(options.Model.Params);
    return options;
}

std::string UsageText() {
    std::string text =
        "Usage: groupsim-cli [options]\n"
        "Runs one simulation headless, as one press of Start in the window, and writes\n"
        "the run log to standard output; docs/model.md describes the model in full.\n\n"
        "Selections (the panel's captions; default first):\n";
    // Options without captions are gathered here during the same walk and printed later under
    // their own heading, so both groups keep the order of the table.
    std::string beyond;
    for (const ModelOption& option : ModelOptions()) {
        if (option.Captions.empty()) {
            beyond += OptionHelp(option.Name, option.Syntax, option.Help);
            continue;
        }
        // The result of FindSelectionOption is used unchecked: a model option with captions must
        // also be found there.
        text += "  " + std::string(option.Name) + " " + std::string(option.Syntax) + "\n      " +
                option.Help + ": \"" + std::string(option.Default) + "\"; one of " +
                FindSelectionOption(option.Name)->ItemList() + "\n";
    }
    // A second walk, so that these lines follow the complete list of selections. The limits are
    // cast to int because to_string would print a floating-point 1 as "1.000000"; a limit with a
    // fraction would lose it here.
    for (const ModelOption& option : ModelOptions())
        if (!option.Captions.empty() && option.Limits)
            text += "  " + std::string(option.Name) + " also takes any decimal from " +
                    std::to_string(int(option.Limits->Least)) + " to " +
                    std::to_string(int(option.Limits->Most)) + " (e.g. 0.25).\n";
    // Written out by hand, as it is not a row of ModelOptions; it joins the others before they are
    // printed.
    beyond += OptionHelp("--initial-world", "FILE",
                         "start from the world of a CSV as --world-csv writes it, in place of drawn places "
                         "and groups: its size is the world's, its groups and empty cells (0) the start, its "
                         "agents numbered row by row (docs/model.md)");
    text += "\nBeyond the panel (the window keeps the panel's model):\n" + beyond +
            "\nOther options:\n"
            "  --seed N       seed the random generator with N (0..4294967295); without it\n"
            "                 the clock gives the seed, which is printed on standard error\n";
    // One entry for each output in table order, with the options that shape it directly below.
    for (const RunOutput& output : RunOutputs()) text += OutputHelp(output);
    text +=
        "  --help         show this text\n"
        "  --version      show the version\n"
        "\ngroupsim-cli sweep [options] runs many combinations and replications at once;\n"
        "see groupsim-cli sweep --help.\n"
        "groupsim-cli design [options] writes the settings of a design sweep as a plan;\n"
        "see groupsim-cli design --help.\n"
        "groupsim-cli merge [--out FILE] FILE... merges the files of a sweep's parts into\n"
        "those of the whole sweep; see groupsim-cli merge --help.\n"
        "groupsim-cli analyze FILE tells which inputs of a sweep matter to its outputs;\n"
        "see groupsim-cli analyze --help.\n";
    return text + OutputFilesHelp +
           "\nExit status: 0 on success, 2 on a bad command line or an output that cannot be\n"
           "written; a run ended by a signal dies of that signal.\n";
}

}  // namespace groupsim::cli
