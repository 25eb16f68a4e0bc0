// The stand-ins of model/portable.h against the standard library they stand
// in for, here where the library has them.

#include "model/portable.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace groupsim {
namespace {

// The reference text. std::to_chars without a format picks the shorter of fixed and scientific
// notation, fixed on a tie: 1000 stays "1000", while 100000 becomes "1e+05". It writes no
// terminator, so the string is built from the two pointers.
std::string Library(double value) {
    char text[400];
    return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

// Built the same way as Library, so that the two strings can differ only through the conversion
// itself.
std::string StandIn(double value) {
    char text[400];
    return {text, portable::ShortestToChars(text, text + sizeof text, value).ptr};
}

// Doubles where shortest texts are hard to get right: powers of two (whose
// lower neighbour is nearer), whole numbers beyond 2^53 (printed whole in
// fixed notation), the ends of the range, the neighbours of round decimals,
// and the values that the options and scenario files hold.
std::vector<double> AwkwardValues() {
    // Some literals are not doubles themselves: 9007199254740993 is 2^53 + 1 and is stored as
    // 2^53, and 1e23 is stored as a neighbouring value whose shortest text must still be "1e+23".
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.1,
                                  0.3,
                                  1.0 / 3,
                                  2.0 / 3,
                                  1e-5,
                                  1e-4,
                                  123456.,
                                  1e15,
                                  1e16,
                                  1e17,
                                  1e21,
                                  1e22,
                                  1e23,
                                  DBL_MAX,
                                  DBL_MIN,
                                  DBL_TRUE_MIN,
                                  5e-324 * 3,
                                  9007199254740993.,
                                  1000,
                                  0.05,
                                  0.5,
                                  123456789012345678901.,
                                  1152921504606846976.};
    // From the smallest subnormal, 2^-1074, to the largest power of two a double holds.
    for (int exponent = -1074; exponent <= 1023; ++exponent) values.push_back(std::ldexp(1.0, exponent));
    for (int power = -30; power <= 30; ++power) {
        const double round = std::pow(10.0, power);
        // The neighbours differ from the round value in the last place only, so their texts need
        // many digits where the round one needs few.
        values.insert(values.end(), {round, std::nextafter(round, 0.0), std::nextafter(round, HUGE_VAL)});
    }
    // Steps of 7 give 0, 0.007, 0.014 and so on up to 99.995.
    for (int thousandths = 0; thousandths <= 100000; thousandths += 7) values.push_back(thousandths / 1000.0);
    return values;
}

TEST(Portable, ShortestTextIsTheLibrarysForAwkwardValues) {
    for (const double value : AwkwardValues()) {
        EXPECT_EQ(StandIn(value), Library(value)) << std::hexfloat << value;
        // Negating also covers zero, whose two signs have different texts, "0" and "-0".
        EXPECT_EQ(StandIn(-value), Library(-value)) << std::hexfloat << -value;
    }
}

TEST(Portable, ShortestTextIsTheLibrarysForRandomBitPatterns) {
    // The seed is fixed, so a failure comes back on the next run.
    std::mt19937_64 engine(20261214);
    for (int i = 0; i < 200000; ++i) {
        // Random bits spread the values over all exponents, which a uniform distribution over a
        // range would not do.
        const double value = BitCast<double>(engine());
        // About one pattern in 2048 is a NaN; a plain NaN is compared in InfinityAndNanAreNamed.
        if (std::isnan(value)) continue;
        // Stops at the first difference instead of reporting up to 200000 of them.
        ASSERT_EQ(StandIn(value), Library(value)) << std::hexfloat << value;
    }
}

TEST(Portable, InfinityAndNanAreNamed) {
    EXPECT_EQ(StandIn(HUGE_VAL), "inf");
    EXPECT_EQ(StandIn(-HUGE_VAL), "-inf");
    // How a NaN is spelled is left to the implementation, so the expected text comes from the
    // library and not from a literal.
    EXPECT_EQ(StandIn(std::nan("")), Library(std::nan("")));
}

TEST(Portable, ShortestTextThatDoesNotFitIsRefused) {
    char text[4];
    // "0.125" needs five characters and the buffer has four. As with std::to_chars, the result
    // then points to the end of the buffer.
    const auto result = portable::ShortestToChars(text, text + sizeof text, 0.125);
    EXPECT_EQ(result.ec, std::errc::value_too_large);
    EXPECT_EQ(result.ptr, text + sizeof text);
}

TEST(Portable, FixedTextIsTheLibrarys) {
    std::mt19937_64 engine(7);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    // Several of these lie next to a tie in the sixth decimal, where the stored binary value
    // decides the direction; 0.9999995 can also carry into the whole part.
    std::vector<double> values = {0.0, 1.0, 0.5, 0.0000005, 0.0000015, 0.9999995, 2.5e-7};
    for (int i = 0; i < 20000; ++i) values.push_back(share(engine));
    for (const double value : values) {
        char library[64];
        char standIn[64];
        const auto libraryEnd =
            std::to_chars(library, library + sizeof library, value, std::chars_format::fixed, 6).ptr;
        const auto standInEnd = portable::FixedToChars(standIn, standIn + sizeof standIn, value, 6).ptr;
        ASSERT_EQ(std::string(standIn, standInEnd), std::string(library, libraryEnd)) << value;
    }
}

TEST(Portable, DecimalIsReadAsTheLibraryReadsIt) {
    // Besides plain numbers the list has text that ends early ("0.1x" stops after 3 characters,
    // "1e" after 1), text with no number at all ("+1" included, as from_chars takes no plus sign)
    // and values beyond the range.
    const std::vector<std::string> texts = {"0",      "0.5",
                                            ".5",     "5.",
                                            "1e3",    "1E-3",
                                            "2.5e+2", "-0.25",
                                            "0.1x",   "1e",
                                            "1e+",    "12.e",
                                            "-",      "",
                                            ".",      "-.",
                                            "e5",     "+1",
                                            "1e999",  "1e-999",
                                            "007.50", "0.30000000000000004",
                                            "5e-324", "1.7976931348623157e308"};
    for (const std::string& text : texts) {
        double library = -1;
        double standIn = -1;
        const auto expected = std::from_chars(text.data(), text.data() + text.size(), library);
        const auto actual = portable::DecimalFromChars(text.data(), text.data() + text.size(), standIn);
        EXPECT_EQ(actual.ec, expected.ec) << text;
        // The end is compared as an offset, which shows how much of the text was consumed, also
        // after an error.
        EXPECT_EQ(actual.ptr - text.data(), expected.ptr - text.data()) << text;
        if (expected.ec == std::errc()) {
            // Compared by bits, so that a difference in the last place or in the sign of a zero
            // counts.
            EXPECT_EQ(BitCast<uint64_t>(standIn), BitCast<uint64_t>(library)) << text;
        }
    }
}

TEST(Portable, BitCastKeepsTheBits) {
    // Being a static_assert, this also requires BitCast to work in constant expressions.
    static_assert(BitCast<uint64_t>(1.0) == 0x3ff0000000000000);
    EXPECT_EQ(BitCast<double>(uint64_t(0x8000000000000000)), -0.0);
    // The comparison above holds for +0.0 as well, since the zeros compare equal; only the sign
    // bit tells them apart.
    EXPECT_TRUE(std::signbit(BitCast<double>(uint64_t(0x8000000000000000))));
}

}  // namespace
}  // namespace groupsim
