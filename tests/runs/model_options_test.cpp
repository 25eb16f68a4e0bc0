/*
 * Tests the table of model options together with the texts made from it: limits, error messages
 * and the manual page. The page is filled from its template and then searched for what each
 * option's row holds, so a row and its documentation cannot drift apart unnoticed. Smaller tests
 * pin down the roff escaping and the rules for placeholders in a template.
 */
#include "runs/options/model_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "runs/options/manual_entries.h"
#include "runs/options/usage_error.h"

namespace groupsim::runs {
namespace {

// The manual page as the build writes it from its template.
std::string ManPage() {
    std::ifstream file(GROUPSIM_MAN_TEMPLATE);
    std::stringstream text;
    text << file.rdbuf();
    return FilledManualPage(text.str());
}

// As the man page writes a name: each hyphen as \-.
std::string Escaped(std::string_view text) {
    std::string escaped;
    for (char c : text) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    return escaped;
}

// The paragraph of the man page that begins with `.BI <option>`, up to the next paragraph or section.
std::string EntryOf(const std::string& page, const ModelOption& option) {
    // The line break before and the space after keep the search to a whole name at the start of an
    // entry, so an option whose name merely begins the same way is not taken.
    const size_t start = page.find("\n.BI " + Escaped(option.Name) + " ");
    if (start == std::string::npos) return "";
    // A search that finds nothing returns npos, the largest size_t, so min picks whichever mark
    // exists. If neither does, substr stops at the end of the page.
    const size_t end = std::min(page.find("\n.TP", start + 1), page.find("\n.SH", start + 1));
    return page.substr(start, end - start);
}

// std::to_string on a double would add six decimals, as in 35.000000, so the value is cut to an
// integer first.
std::string Whole(double value) { return std::to_string(int64_t(value)); }

TEST(ModelOptionsTest, TheManPageGivesEveryOptionAsItsRowDoes) {
    const std::string page = ManPage();
    ASSERT_FALSE(page.empty()) << GROUPSIM_MAN_TEMPLATE;
    for (const ModelOption& option : ModelOptions()) {
        SCOPED_TRACE(std::string(option.Name));
        EXPECT_NE(page.find(".RB [ " + Escaped(option.Name) + "\n"), std::string::npos) << "in the synopsis";
        const std::string entry = EntryOf(page, option);
        ASSERT_FALSE(entry.empty());
        // A caption of one word stands bare between spaces, while one with a space in it, such as
        // 4:equal dist, must be quoted to remain a single roff argument.
        for (std::string_view caption : option.Captions) {
            const std::string quoted = '"' + std::string(caption) + '"';
            EXPECT_TRUE(entry.find(" " + std::string(caption) + " ") != std::string::npos ||
                        entry.find(quoted) != std::string::npos)
                << caption;
        }
        if (!option.Captions.empty()) {
            // The quote in this mark opens the next roff argument, which starts with a space so
            // that the word stands apart from the caption.
            const std::string mark = " \" (default)";
            EXPECT_TRUE(entry.find(" " + std::string(option.Default) + mark) != std::string::npos ||
                        entry.find('"' + std::string(option.Default) + '"' + mark) != std::string::npos)
                << "the default " << option.Default;
        } else if (!option.Default.empty()) {
            // An option without captions is a setting, and its default is given in round brackets.
            // An empty default is not looked for.
            EXPECT_NE(entry.find("(default " + std::string(option.Default) + ")"), std::string::npos);
        }
        if (option.Limits) {
            // A selection's other values are given in words, a setting's range as --help gives it.
            const std::string range = option.Captions.empty() ? LimitsText(option)
                                                              : "from " + Whole(option.Limits->Least) +
                                                                    " to " + Whole(option.Limits->Most);
            EXPECT_NE(entry.find(range), std::string::npos) << range;
        }
    }
}

TEST(ModelOptionsTest, TheManPageMarksPlaceholdersAndEscapesItsText) {
    const std::string page = ManPage();
    const std::string_view parts[] = {
        ".RB [ \\-\\-world\n.IR W x H ]\n",
        ".BI \\-\\-world \" W\" x H\n",
        ".RB [ \\-\\-max\\-rounds\n.IR R ]\n",
        ".BR \"4:equal dist\" ,\n",
        "W * H \\- E agents move.\n",
        ".BR \\-\\-threshold ,\n",
        "the condition (or scenario) varies slowest, then play mode,",
        ".BR condition ,\n.BR scenario ,\n",
    };
    for (std::string_view part : parts) EXPECT_NE(page.find(part), std::string::npos) << part;
    // The loop leaves the last option that takes ranges, the one that must follow "and" in the
    // sentence. Its name is taken from the table, so adding a ranged option needs no change here.
    std::string lastRanged;
    for (const ModelOption& option : ModelOptions())
        if (option.TakesRanges) lastRanged = RoffText(option.Name);
    EXPECT_NE(page.find("\nand\n.B " + lastRanged + "\nalso take ranges"), std::string::npos);
    // Placeholders are roff comments, so one left behind would not show on the rendered page and
    // has to be searched for in the source.
    EXPECT_EQ(page.find(".\\\" @"), std::string::npos) << "a part left unfilled";
}

TEST(ModelOptionsTest, RoffTextEscapesWhatRoffWouldRead) {
    // Hyphens of option names and a hyphen standing alone become \-, but those inside ordinary
    // words stay. A dot or an apostrophe at the start would make roff read the line as a request,
    // so \& goes before it; the quotes around x later in a line need nothing.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"--world, W * H - E", "\\-\\-world, W * H \\- E"},
        {"(--max-rounds)", "(\\-\\-max\\-rounds)"},
        {"edge-adjacent, 1-based", "edge-adjacent, 1-based"},
        {"a \\ b", "a \\e b"},
        {".5 or 'x'", "\\&.5 or 'x'"},
        {"'x", "\\&'x"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(RoffText(text), escaped) << text;
}

TEST(ModelOptionsTest, AManualTemplateNamesEachPartOnce) {
    const std::string all =
        ".\\\" @MODEL_SYNOPSIS@\n.\\\" @SELECTIONS@\n.\\\" @BEYOND_THE_PANEL@\n"
        ".\\\" @RANGED_OPTIONS@\n.\\\" @RUN_ORDER@\n.\\\" @PLAN_COLUMNS@\n";
    EXPECT_NO_THROW(FilledManualPage(all));
    // The window's page shows the synopsis alone, and text around it stays as it was.
    const std::string window = FilledManualPage(".B groupsim\n.\\\" @MODEL_SYNOPSIS@\n.br\n");
    EXPECT_TRUE(window.starts_with(".B groupsim\n.RB [ \\-\\-condition\n")) << window;
    EXPECT_TRUE(window.ends_with(" ]\n.br\n")) << window;
    const std::string faulty[] = {
        all + ".\\\" @SELECTIONS@\n",  // twice
        all + ".\\\" @SELECTION@\n",   // no such part
    };
    for (const std::string& text : faulty) EXPECT_THROW(FilledManualPage(text), std::invalid_argument);
}

TEST(ModelOptionsTest, LimitsAreGivenInPlainNumbers) {
    // Vacancy is written as an inequality because its upper limit is excluded, which the form
    // 35..2000 could not show. A selection such as --condition has an empty text.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"--world", "35..2000"},    {"--vacancy", "0 <= F < 1"}, {"--max-rounds", "1..100000"},
        {"--threshold", "0..1000"}, {"--condition", ""},
    };
    for (const auto& [name, text] : cases) EXPECT_EQ(LimitsText(*FindModelOption(name)), text) << name;
}

TEST(ModelOptionsTest, MessagesGiveTheRowsLimits) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"--max-rounds", "--max-rounds: \"100001\" is not a whole number in 1..100000"},
        {"--threshold", "nor a decimal in 0..1000"},
    };
    for (const auto& [name, message] : cases) {
        try {
            // Both values lie just past the upper limit, 100000 and 1000. The messages must quote
            // the limits in the same form as LimitsText.
            FindModelOption(name)->Parse(name == "--max-rounds" ? "100001" : "1000.5");
            ADD_FAILURE() << name << " took a value beyond its limits";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace groupsim::runs
