/*
 * Checks how TOML text becomes a Scenario or a UsageError, and what reading from a file adds: the
 * path, the SHA-256, a name taken from the file and the refusal of what is not a regular file of
 * modest size. Accepted texts are compared with a Scenario built by hand, doubles by their bits.
 * Refused ones go through ErrorOf, which turns the outcome into a string, so tables of cases can
 * check which file, line and key a message names. The tests that speak of toml++ pin what it makes
 * of texts that need the guards of toml_parser.h.
 */
#include "runs/options/scenario_file.h"

#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "runs/options/quoted.h"
#include "runs/options/usage_error.h"
#include "tests/support/temp_files.h"

namespace groupsim::runs {
namespace {

using groupsim::testing::TempDir;

// Bit for bit, so that -0.0 differs from 0.0.
uint64_t Bits(double value) { return std::bit_cast<uint64_t>(value); }

// Path and Sha256 are not compared, so a scenario read from a file can equal one that is built in
// or made by hand.
void ExpectSameScenario(const Scenario& actual, const Scenario& expected) {
    EXPECT_EQ(actual.Name, expected.Name);
    EXPECT_EQ(actual.GroupCount, expected.GroupCount);
    EXPECT_EQ(actual.Shares, expected.Shares);
    // Goes over the whole matrix, not just the first GroupCount rows and columns: cells beyond the
    // groups have to hold the same values too.
    for (int i = 0; i < MaxGroups; ++i)
        for (int j = 0; j < MaxGroups; ++j)
            EXPECT_EQ(Bits(actual.Distance[i][j]), Bits(expected.Distance[i][j]))
                << "row " << i + 1 << ", column " << j + 1;
    EXPECT_EQ(Bits(actual.Empty), Bits(expected.Empty));
}

// The message of the UsageError that parsing `text` throws, or "accepted".
std::string ErrorOf(std::string_view text, const std::string& fileName = "bad.toml") {
    // Only UsageError is caught. Any other exception leaves this function and fails the test that
    // called it, which is how the tests notice a fault reported by the wrong type.
    try {
        ParseScenario(text, fileName);
        return "accepted";
    } catch (const UsageError& error) {
        return error.what();
    }
}

bool IsOnePrintableLine(const std::string& message) {
    // The cast matters where char is signed: the bytes of é would be negative there, count as less
    // than 0x20 and make a printable message fail.
    return std::none_of(message.begin(), message.end(),
                        [](char c) { return uint8_t(c) < 0x20 || c == 0x7f; });
}

TEST(ScenarioFile, ShippedFilesAreTheBuiltInScenarios) {
    // The order is that of the condition numbers, since the index into this list is passed to
    // BuiltInScenario: 5-skewed stands last and is condition 6.
    const char* files[] = {"3-dist-1.5",  "3-dist-2.3",   "3-dist-5.0", "4-equal-dist",
                           "4-polarized", "5-equal-dist", "5-skewed"};
    // Without this, an item added to the first selection but not to the list above would go
    // unchecked.
    ASSERT_EQ(std::size(files), Selections()[0].Items.size());
    for (size_t condition = 0; condition < std::size(files); ++condition) {
        SCOPED_TRACE(files[condition]);
        const std::string path = std::string(GROUPSIM_SCENARIO_DIR) + "/" + files[condition] + ".toml";
        ExpectSameScenario(ReadScenarioFile(path), BuiltInScenario(int(condition)));
    }
}

TEST(ParseScenario, TwoGroupsTakeTheDefaultNameAndEmptyDistance) {
    const Scenario scenario =
        ParseScenario("shares = [0, 100]\ndistance = [[0, 7], [0.5, 0]]\n", "some/dir/two.camps.toml");
    Scenario expected;
    // The directories and the last extension are dropped, and the dot inside the name stays. Empty
    // is not set here, so the parsed value has to be the one a new Scenario starts with.
    expected.Name = "two.camps";
    expected.GroupCount = 2;
    expected.Shares[1] = 100;
    expected.Distance[0][1] = 7.0;
    expected.Distance[1][0] = 0.5;
    ExpectSameScenario(scenario, expected);
}

// Ten groups, every distance different from its mirror, the diagonal non-zero,
// integers and decimals mixed, and TOML's other ways of writing numbers.
TEST(ParseScenario, TenGroupsWithAsymmetricDistances) {
    Scenario expected;
    expected.Name = "ten";
    expected.GroupCount = 10;
    expected.Empty = 10.0;
    // 1e1, 1_0 and 0x0a are all ten, so the ten shares add up to the 100 that the parser asks for.
    std::string text = "name = \"ten\"\nempty = 1e1\nshares = [1_0, 10, 10, 10, 10, 10, 10, 10, 10, 0x0a]\n";
    text += "distance = [\n";
    for (int i = 0; i < 10; ++i) {
        expected.Shares[i] = 10;
        text += "  [";
        for (int j = 0; j < 10; ++j) {
            // Row 2, column 3 is 203 + 0.25 + 1 = 204.25, written as 204.25; row 2, column 4 is
            // 205, written as +205. Quarters are exact in binary, so the sum and the parsed text
            // can agree bit for bit. The 1 keeps the first cell from being zero, and the largest
            // cell, 910.25, stays within the limit of 1000.
            expected.Distance[i][j] = 100 * i + j + 0.25 * (j % 2) + 1;
            text += j % 2 ? std::to_string(100 * i + j + 1) + ".25" : "+" + std::to_string(100 * i + j + 1);
            text += j < 9 ? ", " : "],\n";
        }
    }
    text += "]\n";
    ExpectSameScenario(ParseScenario(text, "ten.toml"), expected);
}

TEST(ParseScenario, EachNumberIsTheDoubleNearestItsText) {
    // The values are hexadecimal so that the expected bits do not hang on the compiler's own
    // reading of a decimal. Doubles just below and just above 1000 lie 2^-43 apart, so 1000 less
    // or plus 2^-44 is a tie and goes to 1000, whose last bit is even. The text ending in 8749 is
    // a hair below the lower tie and must round down, which takes all of its digits to decide.
    const struct {
        const char* Text;
        double Value;
    } cases[] = {
        {"0.1", 0x1.999999999999ap-4},
        {"1e-1", 0x1.999999999999ap-4},
        {"2.3", 0x1.2666666666666p+1},
        {"7E-3", 0x1.cac083126e979p-8},
        {"0.30000000000000004", 0x1.3333333333334p-2},
        {"999.9999999999999", 0x1.f3fffffffffffp+9},
        // Halfway between two doubles: the even one.
        {"999.99999999999994315658113919198513031005859375", 1000.0},
        {"1000.00000000000005684341886080801486968994140625", 1000.0},
        {"999.999999999999943156581139191985130310058593749", 0x1.f3fffffffffffp+9},
        {"5e-324", 0x0.0000000000001p-1022},
        {"1e-400", 0.0},
        {"1000", 1000.0},
        {"0o17", 15.0},
    };
    for (const auto& c : cases) {
        // The key empty serves as the probe, as it takes integers and decimals from 0 to 1000. A
        // number too small for a double, 1e-400, is read as zero, whereas 1e400 is refused in the
        // table of faults below.
        const Scenario scenario = ParseScenario(
            "shares = [50, 50]\ndistance = [[0, 1], [1, 0]]\nempty = " + std::string(c.Text), "numbers.toml");
        EXPECT_EQ(Bits(scenario.Empty), Bits(c.Value)) << c.Text;
    }
}

TEST(ParseScenario, FaultsNameTheFileTheLineAndTheKey) {
    const std::string valid = "shares = [40, 60]\ndistance = [[0, 1], [1, 0]]\n";
    const std::string twoShares = "shares = [40, 60]\n";
    const struct {
        std::string Text;
        // Zero is for faults that belong to no one line: a missing key or a file that is too
        // large.
        int Line;  // 0: none named
        // Empty where the message names no key, as with faults in the TOML syntax or in the size
        // of the file.
        std::string Field;
        std::string Fragment;
    } cases[] = {
        {valid + "colour = 3\n", 3, "\"colour\"",
         "unknown key; the keys are name, shares, distance and empty"},
        {valid + "[extra]\nx = 1\n", 3, "\"extra\"", "unknown key"},
        {"name = 3\n" + valid, 1, "name", "an integer, not a string"},
        {"name = \"two\\nlines\"\n" + valid, 1, "name", "one line of printable text"},
        {"name = \"tab\\there\"\n" + valid, 1, "name", "one line of printable text"},
        {"name = 'say \"hi\"'\n" + valid, 1, "name", "without quotes, backslashes or #"},
        {"name = 'back\\slash'\n" + valid, 1, "name", "without quotes, backslashes or #"},
        // A CSV reader that skips comments would cut the sweep's rows at the #.
        {"name = \"camp #1\"\n" + valid, 1, "name", "without quotes, backslashes or #"},
        {"name = \"\"\n" + valid, 1, "name", "a name may not be empty"},
        {"shares = \"40, 60\"\ndistance = [[0, 1], [1, 0]]\n", 1, "shares", "a string, not an array"},
        {"distance = [[0, 1], [1, 0]]\n[shares]\na = 1\n", 2, "shares", "a table, not an array"},
        {"shares = [40.0, 60]\ndistance = [[0, 1], [1, 0]]\n", 1, "shares, entry 1",
         "a decimal number, not a whole percent"},
        {"shares = [100]\ndistance = [[0]]\n", 1, "shares",
         "the number of shares is 1; give one for each of 2 to 10 groups"},
        {"shares = [10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 0]\n", 1, "shares", "the number of shares is 11"},
        {"shares = [40, 50]\ndistance = [[0, 1], [1, 0]]\n", 1, "shares", "the shares sum to 90, not 100"},
        {"shares = [101, 0]\n", 1, "shares, entry 1", "101 is outside 0..100"},
        {"shares = [100, -10]\n", 1, "shares, entry 2", "-10 is outside 0..100"},
        {"shares = [100, -0]\n", 1, "shares, entry 2", "a zero with a minus sign"},
        {twoShares + "distance = 1.5\n", 2, "distance", "a decimal number, not an array"},
        {twoShares + "distance = [[0, 1]]\n", 2, "distance",
         "the number of rows is 1, not one for each of the 2 groups"},
        {twoShares + "distance = [[0, 1, 1], [1, 0, 1], [1, 1, 0]]\n", 2, "distance",
         "the number of rows is 3"},
        {twoShares + "distance = [1, [1, 0]]\n", 2, "distance, row 1", "an integer, not an array"},
        {twoShares + "distance = [[0, 1],\n  [1]]\n", 3, "distance, row 2",
         "the number of values is 1, not one for each of the 2 groups; the matrix is square"},
        {twoShares + "distance = [[0, \"1\"], [1, 0]]\n", 2, "distance, row 1, column 2",
         "a string, not a number"},
        {twoShares + "distance = [[0, true], [1, 0]]\n", 2, "distance, row 1, column 2",
         "a boolean, not a number"},
        {twoShares + "distance = [[0, 1001], [1, 0]]\n", 2, "distance, row 1, column 2",
         "1001 is outside 0..1000"},
        {twoShares + "distance = [[0, 1000.5], [1, 0]]\n", 2, "distance, row 1, column 2",
         "1000.5 is outside 0..1000"},
        {twoShares + "distance = [[0, 1000.00000000000005684341886080801486968994140626], [1, 0]]\n", 2,
         "distance, row 1, column 2", "1000.0000000000001 is outside 0..1000"},
        {twoShares + "distance = [[0, 1], [-0.5, 0]]\n", 2, "distance, row 2, column 1", "-0.5 is outside"},
        {twoShares + "distance = [[-0, 1], [1, 0]]\n", 2, "distance, row 1, column 1",
         "a zero with a minus sign"},
        {twoShares + "distance = [[0, 1],\n\t[1, -0.0]]\n", 3, "distance, row 2, column 2",
         "a zero with a minus sign"},
        {"\xef\xbb\xbf"
         "empty = -0e0\n" +
             valid,
         1, "empty", "a zero with a minus sign"},
        {valid + "empty = inf\n", 3, "empty", "inf is outside 0..1000"},
        {valid + "empty = +nan\n", 3, "empty", "nan is outside 0..1000"},
        {valid + "empty = -inf\n", 3, "empty", "-inf is outside 0..1000"},
        {valid + "empty = \"1.0\"\n", 3, "empty", "a string, not a number"},
        {valid + "empty = 1979-05-27\n", 3, "empty", "a date or time, not a number"},
        {"distance = [[0, 1], [1, 0]]\n", 0, "shares", "missing"},
        {twoShares, 0, "distance", "missing"},
        {valid + "empty = \n", 3, "", "parsing"},
        {valid + "shares = [50, 50]\n", 3, "", "redefine"},
        {valid + "empty = 1e400\n", 3, "", "1e400"},
        {"name = \"\xff\"\n" + valid, 1, "", "utf-8"},
        // toml++ 3.3 trips on these (an assertion, an unreachable branch)
        // unless guarded as runs/options/toml_parser.h guards it.
        {twoShares + "distance = [[0, 1],\n }[1, 0]]\n", 3, "", "could not determine value type"},
        {"\xd0\xab = 1\n", 1, "", "saw"},
        {valid + "\"a\\u001b[31m\" = 1\n\"a\\u001b[31m\" = 2\n", 4, "", "redefine"},
        {valid + "empty = [" + std::string(300, '[') + "\n", 3, "", "nested"},
        {valid + std::string(MaxScenarioFileSize, ' '), 0, "", "larger than the 16384 bytes"},
    };
    // Some cases hold more than one fault and so fix which is told first: [101, 0] is refused for
    // its first entry, not its sum, and eleven shares for their number although distance is
    // missing too. The line is that of the faulty part, so a short second row is reported on its
    // own line, not on that of the key. The range is checked after rounding: 1000 and a bit more
    // than half a step becomes 1000.0000000000001 and is refused, while the exact tie above reads
    // as 1000.
    for (const auto& c : cases) {
        const std::string message = ErrorOf(c.Text);
        std::string prefix = "scenario file \"bad.toml\"";
        if (c.Line > 0) prefix += ", line " + std::to_string(c.Line);
        prefix += ": ";
        if (!c.Field.empty()) prefix += c.Field + ": ";
        EXPECT_TRUE(message.starts_with(prefix)) << message << "\nexpected it to start with " << prefix;
        // The search starts after the prefix, so a fragment cannot be found in the file name or
        // the key.
        EXPECT_NE(message.find(c.Fragment, prefix.size()), std::string::npos) << message;
        EXPECT_TRUE(IsOnePrintableLine(message)) << message;
    }
}

TEST(ParseScenario, FileNamesInMessagesAreEscaped) {
    // Each kind of character appears once or more: quotes, a backslash, a line end, a control
    // character, a C1 control and a stray byte are escaped, and é is kept. The expected text is
    // raw, with its backslashes as they are shown, except for é, which has to be two real bytes.
    const std::string message = ErrorOf("shares = 1\n", "dir/\"odd\"\n\x01\xc3\xa9\xc2\x9b\xff\\.toml");
    EXPECT_TRUE(message.starts_with(R"(scenario file "dir/\"odd\"\n\x01)"
                                    "\xc3\xa9"
                                    R"(\xc2\x9b\xff\\.toml", line 1: shares: )"))
        << message;
}

// Texts on which toml++ 3.3 meets undefined behaviour unguarded, as built
// by clang or as Debian's library (see runs/options/toml_parser.h): each reads as that
// library happens to read it.
TEST(ParseScenario, TextsThatTomlPlusPlusMishandledReadAsDebiansLibraryReadsThem) {
    const struct {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"shares = [50, 50]\ndistance = [[0, }]]\n",
         R"(scenario file "bad.toml", line 2: Error while parsing value: could not determine value type)"},
        {"shares = [50, 50]\ndistance = [[0, 1\xd0\xa2], [1, 0]]\n",
         "scenario file \"bad.toml\", line 2: Error while parsing decimal integer: expected digit, saw "
         "'\xd0\xa2'"},
        {"shares = [50, 50] \xc3\xa9\n",
         "scenario file \"bad.toml\", line 1: Error while parsing key-value pair: expected a comment or "
         "whitespace, saw '\xc3\xa9'"},
        {"name = \"\xd0\x93\xd1\x80\xd1\x83\xd0\xbf\xd0\xbf\xd0\xb0\" # \xc3\xa9\nshares = [50, "
         "50]\ndistance = [[0, 1], [1, 0]]\n",
         "accepted"},
    };
    // Whole messages are compared, toml++'s own wording included, so a toml++ that words its
    // errors differently fails here even if it refuses the same texts.
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.Text), c.Expected) << c.Text;
}

// Letters of each stretch of code points that toml++'s whitespace test left
// to unreachable code: in a name, a key and a comment, after spaces, as a
// value's end.
TEST(ParseScenario, LettersWhereTomlPlusPlusMetUnreachableCodeRead) {
    const std::string letters = "\xc3\xa9\xd0\x96 \xe2\xb1\xaf\xe3\x81\x82 \xef\xbb\xb5";  // é Ж, Ɐ あ, ﻵ
    const std::string valid = "shares = [50, 50]\ndistance = [[0, 1], [1, 0]]\n";
    // The same letters stand in the name, where they must arrive unchanged, and in a comment,
    // where they must be skipped.
    Scenario scenario = ParseScenario("name = \"" + letters + "\"  # " + letters + "\n" + valid, "x.toml");
    EXPECT_EQ(scenario.Name, letters);
    // As a key they are unknown, and the message shows them as they are, since they are printable.
    EXPECT_EQ(ErrorOf(valid + "\"" + letters + "\" = 1\n"), "scenario file \"bad.toml\", line 3: \"" +
                                                                letters +
                                                                "\": unknown key; the keys are name, shares, "
                                                                "distance and empty");
    // After a value and spaces only a comment or a line end may follow. Each letter is refused
    // there, and the message quotes it whole, not just its first byte.
    for (const std::string letter : {"\xc3\xa9", "\xe2\xb1\xaf", "\xef\xbb\xb5"})
        EXPECT_EQ(
            ErrorOf("shares = [50, 50]  " + letter + "\n"),
            "scenario file \"bad.toml\", line 1: Error while parsing key-value pair: expected a comment or "
            "whitespace, saw '" +
                letter + "'");
}

// The reader goes through runs/options/toml_parser.h in every build: no process
// loads the library Debian builds of toml++, whose faults it has not mended.
TEST(ParseScenario, TomlPlusPlusIsCompiledInNotLoaded) {
    std::vector<std::string> loaded;
    // Calls the lambda once for each object loaded into the process, the program itself included.
    // The lambda has to convert to a plain function pointer, so it captures nothing and gets the
    // vector through the void pointer.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* names) {
            static_cast<std::vector<std::string>*>(names)->emplace_back(info->dlpi_name);
            // Zero means go on; any other value would end the walk early and leave libraries
            // unseen.
            return 0;
        },
        &loaded);
    // Shows that the walk saw shared libraries at all; with an empty list the loop below would
    // pass without checking a thing.
    EXPECT_GT(loaded.size(), 1u);
    for (const std::string& name : loaded) EXPECT_EQ(name.find("tomlplusplus"), std::string::npos) << name;
}

// Whatever the bytes, parsing ends in a scenario or in one line of UsageError:
// adversarial nesting at the size limit and random edits of a valid file.
TEST(ParseScenario, AnyTextEndsInAScenarioOrAUsageError) {
    const size_t limit = MaxScenarioFileSize;
    // Grows to 16381 bytes, a chain of 8191 keys, which leaves room for the two characters added
    // below. A text over the limit would be refused for its size before its nesting was met.
    std::string keyChain = "a";
    while (keyChain.size() + 4 <= limit) keyChain += ".a";
    // Four bytes and 5460 times three make 16384, exactly the limit, which is still allowed.
    std::string inlineTables = "a = ";
    while (inlineTables.size() + 3 <= limit) inlineTables += "{b=";
    // Dotted keys nest tables as deep as the chain is long, yet are not refused as nested: they
    // get as far as the check for unknown keys, while the brackets and inline tables below are
    // stopped by the parser.
    EXPECT_NE(ErrorOf(keyChain + "=1").find("unknown key"), std::string::npos);
    EXPECT_NE(ErrorOf("[" + keyChain + "]").find("unknown key"), std::string::npos);
    EXPECT_NE(ErrorOf("a = " + std::string(limit - 4, '[')).find("nested"), std::string::npos);
    EXPECT_NE(ErrorOf(inlineTables).find("nested"), std::string::npos);

    const std::string valid =
        "name = \"x\"\nshares = [40, 20, 40]\ndistance = [[0.0, 2.5, 5],\n [2.5, 0, 2.5],\n [5, 2.5, 0]]\n"
        "empty = 1.0\n";
    constexpr char alphabetBytes[] = "[]{}=,.\"'#\n\t -+0123456789eEinfa_\\\x00\xc3\xa9\xff";
    // The length is given because the alphabet holds a zero byte, at which a view made from the
    // pointer alone would end. The 1 taken off is the terminating zero.
    const std::string_view alphabet(alphabetBytes, sizeof alphabetBytes - 1);
    // The seed is fixed, the standard lays down the sequence of mt19937, and the draws use
    // remainders instead of a library's distributions, so a failing trial comes back on the next
    // run.
    std::mt19937 random(12345);
    int accepted = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        std::string text = valid;
        for (int edit = 0, edits = 1 + int(random() % 4); edit < edits; ++edit) {
            // May be one past the last character: a fine place to insert, but with nothing to
            // replace or erase, hence the checks in the other two cases.
            const size_t at = random() % (text.size() + 1);
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
                case 0:
                    text.insert(at, 1, c);
                    break;
                case 1:
                    if (at < text.size()) text[at] = c;
                    break;
                default:
                    if (at < text.size()) text.erase(at, 1);
            }
        }
        const std::string message = ErrorOf(text, "edited.toml");
        // Counted instead of checked further: with random edits it is not known beforehand which
        // texts stay valid, only that both outcomes must occur.
        if (message == "accepted") {
            ++accepted;
            continue;
        }
        EXPECT_TRUE(message.starts_with("scenario file \"edited.toml\"")) << message;
        EXPECT_TRUE(IsOnePrintableLine(message)) << message;
    }
    // Some edits (inside the name, a comment) leave a valid file; most do not.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 3000);
}

TEST(ReadScenarioFile, ReadsAFileAndNamesOneItCannotRead) {
    const TempDir dir;
    const std::string path = (dir / "my scenario.toml").string();
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before it is read.
    std::ofstream(path) << "shares = [30, 70]\ndistance = [[0, 2], [2, 0]]\n";
    const Scenario scenario = ReadScenarioFile(path);
    EXPECT_EQ(scenario.Name, "my scenario");
    EXPECT_EQ(scenario.Path, path);
    // The digest of the two lines written above, byte for byte; changing even a space in them
    // calls for a new one.
    EXPECT_EQ(scenario.Sha256, "9cf8198642eaf16ff58f7e1304ceeb27d3a42044615567df7224c48974db25cd");
    EXPECT_EQ(scenario.Shares[1], 70);

    // Named by its file, a scenario's name keeps the rules of the name key.
    const std::string oddName = (dir / "two\nlines.toml").string();
    std::ofstream(oddName) << "shares = [30, 70]\ndistance = [[0, 2], [2, 0]]\n";
    try {
        ReadScenarioFile(oddName);
        // Reached only when nothing was thrown; without it, accepting the name would pass
        // unnoticed.
        ADD_FAILURE() << "named a scenario by a file name with a line end";
    } catch (const UsageError& error) {
        EXPECT_EQ(error.what(),
                  "scenario file " + Quoted(oddName) +
                      ": name: the file's name gives the scenario the name \"two\\nlines\", but a "
                      "name is one line of printable text, without quotes, backslashes or #; give the "
                      "scenario a name key");
    }
    const std::string fifo = (dir / "fifo.toml").string();
    // Opening a FIFO to read normally waits for a writer, and there is none here, so a reader that
    // did so would hang this test rather than fail it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    const std::string large = (dir / "large.toml").string();
    // One byte too many. As TOML it is a single long comment, so it has no syntax fault to be
    // reported in place of its size.
    std::ofstream(large) << std::string(MaxScenarioFileSize + 1, '#');
    const struct {
        std::string Path;
        // Starts with the quote that closes the path, as the check below puts the opening quote
        // and the path before it.
        std::string Message;
    } cases[] = {
        {(dir / "none.toml").string(), "\": cannot be read: No such file or directory"},
        {dir.Path().string(), "\": cannot be read: Is a directory"},
        {large, "\": larger than the 16384 bytes a scenario file may hold"},
        // Neither a FIFO without a writer nor a device may hold the reader.
        {fifo, "\": cannot be read: not a regular file"},
        {"/dev/null", "\": cannot be read: not a regular file"},
    };
    for (const auto& c : cases) {
        try {
            ReadScenarioFile(c.Path);
            ADD_FAILURE() << "read " << c.Path;
        } catch (const UsageError& error) {
            EXPECT_EQ(error.what(), "scenario file \"" + c.Path + c.Message);
        }
    }
}

}  // namespace
}  // namespace groupsim::runs
