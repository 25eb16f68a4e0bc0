/*
 * Checks two ways of making text fit to show. Both escape control characters and bytes that are
 * not valid UTF-8, and let other letters through; Quoted also puts quotes around the text, escapes
 * quotes and backslashes and cuts what is long.
 */
#include "runs/options/quoted.h"

#include <gtest/gtest.h>

#include <string>

namespace groupsim::runs {
namespace {

TEST(Quoted, EscapesWhatATerminalWouldActOnAndCutsLongText) {
    const struct {
        std::string Text;
        std::string Quoted;
    } cases[] = {
        {"runs.csv", "\"runs.csv\""},
        {"", "\"\""},
        {"a\nb\tc\r", "\"a\\nb\\tc\\r\""},
        {"\x1b[31mred", "\"\\x1b[31mred\""},
        {"say \"hi\" \\", "\"say \\\"hi\\\" \\\\\""},
        {"Ｐゴシック é", "\"Ｐゴシック é\""},
        // Not UTF-8: a lone continuation byte, a cut sequence, an overlong
        // slash, a C1 control (CSI), a surrogate.
        {"\x80|\xe3\x81|\xc0\xaf|\xc2\x9b|\xed\xa0\x80",
         "\"\\x80|\\xe3\\x81|\\xc0\\xaf|\\xc2\\x9b|\\xed\\xa0\\x80\""},
        {std::string(100, 'x'), "\"" + std::string(80, 'x') + "\"…"},
        {std::string(80, 'x'), "\"" + std::string(80, 'x') + "\""},
        {std::string(79, 'x') + "\n\n", "\"" + std::string(79, 'x') + "\\n\"…"},
    };
    // The limit of 80 is counted before escaping: 79 x's and two line ends keep the first line end
    // and lose the second.
    for (const auto& c : cases) EXPECT_EQ(Quoted(c.Text), c.Quoted) << c.Text;
}

TEST(Printable, EscapesOnlyWhatIsNotPrintable) {
    EXPECT_EQ(Printable("saw 'n\n', \"\\u0001\" \x01\xc2\x9b é " + std::string(100, 'x')),
              "saw 'n\\n', \"\\u0001\" \\x01\\xc2\\x9b é " + std::string(100, 'x'));
}

}  // namespace
}  // namespace groupsim::runs
