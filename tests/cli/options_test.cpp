/*
 * Checks how groupsim-cli reads its command line: argument lists go straight into ParseOptions(),
 * and the tests look at the Options it returns or at the text of the UsageError it throws. Only
 * the environment test starts the program itself. The last tests take the table of RunOutputs() as
 * given and hold the parser, the help text and the man page against it, so an output added there
 * without its descriptions fails here.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "model/scenario.h"
#include "tests/support/process.h"
#include "tests/support/temp_files.h"

namespace groupsim::cli {
using namespace runs;
namespace {

// The expected values come from a default-made WorldParams, so a new default there needs no change
// here. A seed that was not given stays unset, which tells it from a seed of 0.
TEST(ParseOptions, DefaultsAreThePanels) {
    const Options options = ParseOptions({});
    const WorldParams defaults;
    EXPECT_EQ(options.Model.Params.Condition, defaults.Condition);
    EXPECT_EQ(options.Model.Params.PlayMode, defaults.PlayMode);
    EXPECT_EQ(options.Model.Params.SearchDist, defaults.SearchDist);
    EXPECT_FALSE(options.Seed);
    EXPECT_FALSE(options.Writes(runs::RunOutputKind::Counts));
}

TEST(ParseOptions, CaptionsSelectItems) {
    // Captions become positions in their lists: d^1/2 is the third impact caption, after d^2 and
    // d, and gives 2 when counted from 0. The seed is 2^32 - 1, the largest one taken.
    const Options options =
        ParseOptions({"--condition", "4:polarized", "--play-mode=move change", "--threshold", "2.0",
                      "--distance-par", "nb", "--impact", "d^1/2", "--search-dist", "Global", "--seed",
                      "4294967295", "--counts", "out.csv"});
    EXPECT_EQ(options.Model.Params.Condition, 4);
    EXPECT_EQ(options.Model.Params.PlayMode, 0);
    EXPECT_EQ(options.Model.Params.ThresholdItem, 5);
    EXPECT_EQ(options.Model.Params.DistancePar, 0);
    EXPECT_EQ(options.Model.Params.ImpactDist, 2);
    EXPECT_EQ(options.Model.Params.SearchDist, 3);
    EXPECT_EQ(options.Seed, 4294967295u);
    EXPECT_EQ(options.OutputPath(runs::RunOutputKind::Counts), "out.csv");
}

TEST(ParseOptions, BadCommandLinesNameTheOptionAndWhatItTakes) {
    const struct {
        // At least one argument, as a failure prints Args[0]. Some checks join two options:
        // --vacancy 0.9999 stands before --world 35x35, and only both together show that 1225 *
        // 0.0001 = 0.12 is less than one agent.
        std::vector<std::string> Args;
        // A part of the message, found anywhere in it, so a long list of captions can break off.
        // Of a value with 1000 or 100000 characters the message shows the first 80, then an
        // ellipsis outside the quotes.
        std::string Message;
    } cases[] = {
        {{"--condition", "4:Polarized"}, "--condition: \"4:Polarized\" is not one of \"3:dist=1.5\""},
        {{"--impact", "d^3"},
         "--impact: \"d^3\" is not one of \"d^2\", \"d\", \"d^1/2\", \"d^1/4\", \"R U\""},
        {{"--threshold", "1000.5"}, "--threshold: \"1000.5\" is neither one of \"0.1\""},
        {{"--threshold", "-0"}, "--threshold: \"-0\" is neither"},
        {{"--threshold", "nan"}, "--threshold: \"nan\" is neither"},
        {{"--threshold", "0x1p-3"}, "--threshold: \"0x1p-3\" is neither"},
        {{"--world", "34x50"}, "--world: \"34x50\" is not WxH with whole sides in 35..2000"},
        {{"--world", "50x2001"}, "--world: \"50x2001\" is not WxH"},
        {{"--world", "50X50"}, "--world: \"50X50\" is not WxH"},
        {{"--world", "+50x50"}, "--world: \"+50x50\" is not WxH"},
        {{"--world", "50x"}, "--world: \"50x\" is not WxH"},
        {{"--vacancy", "1"}, "--vacancy: \"1\" is not a decimal at least 0 and below 1"},
        {{"--vacancy", "-0.1"}, "--vacancy: \"-0.1\" is not a decimal"},
        {{"--vacancy", " 0.1"}, "--vacancy: \" 0.1\" is not a decimal"},
        {{"--vacancy", "inf"}, "--vacancy: \"inf\" is not a decimal"},
        {{"--vacancy", "0.9999", "--world", "35x35"}, "--vacancy: 0.9999 leaves no agent in a 35x35 world"},
        {{"--max-rounds", "0"}, "--max-rounds: \"0\" is not a whole number in 1..100000"},
        {{"--max-rounds", "100001"}, "--max-rounds: \"100001\" is not a whole number"},
        {{"--condition", "5:skewed", "--scenario", "x.toml"},
         "--scenario and --condition exclude each other"},
        {{"--seed", "-1"}, "--seed: \"-1\" is not a whole number in 0..4294967295"},
        {{"--seed", "4294967296"}, "--seed: \"4294967296\" is not a whole number"},
        {{"--seed", "12x"}, "--seed: \"12x\""},
        {{"--seed="}, "--seed: \"\""},
        {{"--play-mode"}, "--play-mode needs a value"},
        // A missing value never takes the next option.
        {{"--counts", "--seed", "1"},
         "--counts needs a value (one that starts with -- goes as --counts=VALUE)"},
        {{"--seed", "\n\x1b[2J"}, "--seed: \"\\n\\x1b[2J\" is not"},
        {{"--counts", ""}, "--counts needs a file name"},
        {{"--frobnicate"}, "unknown option \"--frobnicate\""},
        {{"change"}, "unknown option \"change\""},
        {{std::string(1000, 'x')}, "unknown option \"" + std::string(80, 'x') + "\"… (see --help)"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--animation", ""}, "--animation needs a file name"},
        {{"--frame-delay", "200"}, "--frame-delay needs --animation"},
        {{"--seed", "1", "--seed", "2"}, "--seed is given twice"},
        {{"--counts", "a.csv", "--counts=b.csv"}, "--counts is given twice"},
        {{"--threshold", "0.5", "--threshold", "0.1"}, "--threshold is given twice"},
        {{"--vacancy", std::string(100000, '0') + "x"},
         "--vacancy: \"" + std::string(80, '0') + "\"… is not"},
    };
    for (const auto& c : cases) {
        try {
            ParseOptions(c.Args);
            // Reached only if nothing was thrown. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << "accepted: " << c.Args[0];
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
    }
}

// A number is scanned in constant stack, whatever its length.
TEST(ParseOptions, LongNumbersAreReadWhole) {
    // Extra zeros must change nothing, so the second value is 1.5. The third is 0 with an exponent
    // of 5, and the last has an exponent of -0, which leaves 0.25. A scanner that called itself
    // for each digit could run out of stack at this length.
    const std::string zeros(100000, '0');
    EXPECT_EQ(ParseOptions({"--threshold", zeros}).Model.Params.Threshold, 0.0);
    EXPECT_EQ(ParseOptions({"--threshold", zeros + "1.5" + zeros}).Model.Params.Threshold, 1.5);
    EXPECT_EQ(ParseOptions({"--vacancy", "0." + zeros + "e+" + zeros + "5"}).Model.Params.Vacancy, 0.0);
    EXPECT_EQ(ParseOptions({"--vacancy", ".25" + zeros + "e-" + zeros + "0"}).Model.Params.Vacancy, 0.25);
}

TEST(ParsePlainDecimal, DigitsAPointAndAnExponentOnly) {
    // strtod() alone would also take signs, hexadecimal and nan, which are refused here. One side
    // of the point may be empty but not both, an exponent needs digits, and 1e999 fails as it is
    // beyond the range of a double.
    const struct {
        const char* Text;
        bool Accepted;
        double Value;
    } cases[] = {
        {"5", true, 5},      {"5.", true, 5},      {".5", true, 0.5},   {"0.25e1", true, 2.5},
        {"1E+2", true, 100}, {"1e-2", true, 0.01}, {"", false, 0},      {".", false, 0},
        {"e5", false, 0},    {".e5", false, 0},    {"1e", false, 0},    {"1e+", false, 0},
        {"+1", false, 0},    {"-0", false, 0},     {"1.2.3", false, 0}, {"1 ", false, 0},
        {"0x1p3", false, 0}, {"nan", false, 0},    {"1e999", false, 0}, {"1,5", false, 0},
    };
    for (const auto& c : cases) {
        // No accepted row expects -1, so a call that returns true without setting the value is
        // noticed.
        double value = -1;
        EXPECT_EQ(ParsePlainDecimal(c.Text, value), c.Accepted) << c.Text;
        if (c.Accepted) {
            EXPECT_EQ(value, c.Value) << c.Text;
        }
    }
}

// The map's limit is on its pixels: the largest world at 2 pixels a cell, the panel's at 64.
TEST(ParseOptions, CellPixelsScaleTheMapUpToItsLimit) {
    EXPECT_EQ(ParseOptions({"--map-png", "m.png"}).CellPixels, GroupsimPanelCellPixels);
    // 2000 cells at 2 pixels make a side of 4000, which is still allowed; at 3 pixels the side
    // would be 6000, and the same world is refused below.
    EXPECT_EQ(ParseOptions({"--map-png", "m.png", "--world", "2000x2000", "--cell-pixels", "2"}).CellPixels,
              2);
    EXPECT_EQ(ParseOptions({"--cell-pixels", "64", "--animation", "a.gif"}).CellPixels, 64);
    EXPECT_THROW(ParseOptions({"--world", "2000x2000", "--cell-pixels", "3", "--map-png", "m.png"}),
                 UsageError);
}

// GIF keeps a delay in hundredths of a second, in 16 bits: any other value would not be shown as asked.
TEST(ParseOptions, FrameDelaysAreWholeHundredthsOfASecond) {
    EXPECT_EQ(ParseOptions({"--animation", "a.gif"}).FrameDelayMs, 200);
    // The largest is 65535 * 10, the last count of hundredths that fits in 16 bits.
    for (const int delay : {10, 130, 655350})
        EXPECT_EQ(ParseOptions({"--animation", "a.gif", "--frame-delay", std::to_string(delay)}).FrameDelayMs,
                  delay);
    // 655360 would be 65536 hundredths, one too many for 16 bits, and 125 would be 12.5 of them. 0
    // and 5 lie below the smallest delay, and the others are not written as plain whole numbers.
    for (const char* delay : {"0", "5", "125", "655360", "-10", "+20", "1e3", "20.0", ""}) {
        try {
            // The form with = hands over any text as the option's value, the empty one too.
            ParseOptions({"--frame-delay=" + std::string(delay), "--animation", "a.gif"});
            ADD_FAILURE() << "accepted: " << delay;
        } catch (const UsageError& error) {
            EXPECT_EQ(error.what(), "--frame-delay: \"" + std::string(delay) +
                                        "\" is not a whole number of milliseconds in 10..655350 that is a "
                                        "multiple of 10");
        }
    }
}

TEST(ParseOptions, OptionsBeyondThePanel) {
    // Numbers may leave out the digit before the point, as in .1, or carry an exponent: 25e-2 is
    // 25 / 100 = 0.25.
    const Options options =
        ParseOptions({"--world", "120x80", "--vacancy", ".1", "--threshold", "25e-2", "--max-rounds", "200"});
    EXPECT_EQ(options.Model.Params.Width, 120);
    EXPECT_EQ(options.Model.Params.Height, 80);
    EXPECT_EQ(options.Model.Params.Vacancy, 0.1);
    EXPECT_EQ(options.Model.Params.Threshold, 0.25);
    EXPECT_EQ(options.Model.Params.MaxRounds, 200);
    // Any decimal that is not a caption is read as a number: the same double.
    EXPECT_EQ(ParseOptions({"--threshold", "0.50"}).Model.Params.Threshold, 0.5);
    // 2.0 is a caption, so it selects an item of the threshold list and leaves the number unset.
    EXPECT_FALSE(ParseOptions({"--threshold", "2.0"}).Model.Params.Threshold);
}

// The environment's value is shown as a command line's would be: escaped,
// on one line, and cut short.
TEST(Environment, AKernelSetNotFollowedIsNamedInOneEscapedLine) {
    const struct {
        std::string Value;
        std::string Shown;
    } cases[] = {
        {"avx3", "\"avx3\""},
        {"avx2\n\x1b[2J", "\"avx2\\n\\x1b[2J\""},
        {std::string(100000, 'x'), "\"" + std::string(80, 'x') + "\"…"},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        // The program inherits the variable from the test's own environment. It is taken away
        // again before the expectations, so later tests do not run with it.
        setenv("GROUPSIM_KERNELS", c.Value.c_str(), 1);
        const testing::CliResult result = testing::CliRun({"--version"}, dir);
        unsetenv("GROUPSIM_KERNELS");
        // An unknown kernel set earns a warning, not a refusal: the program still ends with 0.
        EXPECT_EQ(result.Status, 0);
        // Compared up to the first semicolon. The values tested hold none, so the cut falls after
        // the list of names, and the wording that follows is left open.
        EXPECT_EQ(result.Err.substr(0, result.Err.find(';')),
                  "groupsim-cli: GROUPSIM_KERNELS: " + c.Shown + " is not one of baseline, avx2, avx512")
            << result.Err;
        EXPECT_EQ(testing::Lines(result.Err).size(), 1u) << result.Err;
    }
}

// `text` with each run of spaces and line breaks as one space.
std::string OneLine(std::string_view text) {
    // Spaces at the start vanish, since `line` is still empty then, while a run at the end leaves
    // one space. Tabs are kept as they are.
    std::string line;
    for (char c : text)
        if (c != ' ' && c != '\n')
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    return line;
}

// Every output of the run is the command's: parsed, in --help as its row
// tells it, and in the man page's synopsis and options.
TEST(ParseOptions, TakesAndDescribesEveryOutputOfTheRun) {
    const std::string usage = UsageText();
    // Help may be wrapped between any two words, so both sides are folded before they are
    // compared. The check that an option begins a line of its own needs the text unfolded.
    const std::string usageLine = OneLine(usage);
    const std::string manPage = testing::ReadFile(GROUPSIM_MAN_TEMPLATE);
    for (const RunOutput& output : RunOutputs()) {
        const std::string option(output.Option);
        SCOPED_TRACE(option);
        const Options options = ParseOptions({option, "out.file"});
        // Rows are told apart by address, which needs RunOutputs() to give the same table at each
        // call. Asking for one output must not switch on another.
        for (const RunOutput& other : RunOutputs())
            EXPECT_EQ(options.Writes(other.Kind), &other == &output) << other.Option;
        EXPECT_EQ(options.OutputPath(output.Kind), "out.file");
        EXPECT_NE(usage.find("\n  " + option + " FILE"), std::string::npos);
        EXPECT_NE(usageLine.find(option + " FILE " + OneLine(output.Help)), std::string::npos) << output.Help;
        // In roff a bare - is a hyphen and \- a minus sign, so --counts stands in the man page's
        // source as \-\-counts.
        std::string roff;
        for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        // First the entry in the synopsis, then the heading among the options. The template's
        // source is searched, so macros and spacing have to be just these.
        EXPECT_NE(manPage.find(".RB [ " + roff + "\n.IR FILE ]"), std::string::npos);
        EXPECT_NE(manPage.find(".BI " + roff + " \" FILE\""), std::string::npos);
    }
}

// The options beside the run's outputs fit a terminal of 80 columns.
TEST(ParseOptions, HelpOfTheOutputsFitsEightyColumns) {
    const std::string usage = UsageText();
    // The section runs to the next blank line; `end` is the position of the line break that closes
    // its last line.
    const size_t start = usage.find("\nOther options:\n");
    const size_t end = usage.find("\n\n", start + 1);
    ASSERT_NE(start, std::string::npos);
    size_t lines = 0;
    // The heading is the first line counted. The last line's break is at `end` itself, so `at`
    // becomes end + 1 and the loop stops.
    for (size_t at = start + 1; at < end; ++lines) {
        const size_t next = usage.find('\n', at);
        EXPECT_LE(next - at, 80u) << usage.substr(at, next - at);
        at = next + 1;
    }
    // Guards against a loop that saw too little: the heading and at least one line for each output
    // come to more than RunOutputCount.
    EXPECT_GT(lines, size_t(RunOutputCount));
}

}  // namespace
}  // namespace groupsim::cli
