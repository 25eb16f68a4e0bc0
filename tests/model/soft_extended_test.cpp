// SoftExtended against the x87 unit it stands in for: every operation on
// random operands over the ranges the model uses and on the hard cases of
// rounding, compared bit for bit at 64 bits and after rounding to double.

#include "model/soft_extended.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

static_assert(LDBL_MANT_DIG == 64, "the differential test needs the x87 extended type");

namespace groupsim {
namespace {

using Hard = long double;

uint64_t Bits(double d) { return std::bit_cast<uint64_t>(d); }

// The same value in the software type, built without its arithmetic.
SoftExtended Soft(Hard x) {
    if (x == 0) return SoftExtended(double(x));
    int exponent;
    const uint64_t significand = uint64_t(std::ldexp(std::fabs(std::frexp(x, &exponent)), 64));
    const SoftExtended magnitude = Ldexp(SoftExtended(significand), exponent - 64);
    return std::signbit(x) ? SoftExtended(-0.0) - magnitude : magnitude;
}

std::string Hex(Hard x) {
    char text[64];
    std::snprintf(text, sizeof text, "%La", x);
    return text;
}

// Collects the cases where the software result differs from the hardware
// one, so that a fault shows a few examples instead of thousands.
class Differences {
public:
    // `what` names the operation, applied to a (and b).
    void Compare(Hard hardware, SoftExtended software, const char* what, Hard a, Hard b = 0) {
        ++compared_;
        if (software == Soft(hardware) && Bits(double(software)) == Bits(double(hardware))) return;
        if (count_++ < 5)
            examples_ += std::string(what) + " " + Hex(a) + ", " + Hex(b) + ": x87 " + Hex(hardware) +
                         ", software " + Hex(double(software)) + " (as double)\n";
    }
    int Count() const { return count_; }
    int Compared() const { return compared_; }
    const std::string& Examples() const { return examples_; }

private:
    int count_ = 0;
    int compared_ = 0;
    std::string examples_;
};

enum class Op { Add, Subtract, Multiply, Divide };
constexpr Op BinaryOps[] = {Op::Add, Op::Subtract, Op::Multiply, Op::Divide};

void CompareBinary(Differences& differences, Op op, Hard a, Hard b) {
    const SoftExtended x = Soft(a), y = Soft(b);
    switch (op) {
        case Op::Add:
            return differences.Compare(a + b, x + y, "add", a, b);
        case Op::Subtract:
            return differences.Compare(a - b, x - y, "subtract", a, b);
        case Op::Multiply:
            return differences.Compare(a * b, x * y, "multiply", a, b);
        case Op::Divide:
            if (b != 0) differences.Compare(a / b, x / y, "divide", a, b);
            return;
    }
}

void CompareSqrt(Differences& differences, Hard a) {
    differences.Compare(std::sqrt(a), Sqrt(Soft(a)), "sqrt", a);
}

class Operands {
public:
    explicit Operands(uint64_t seed) : engine_(seed) {}

    // 64 random significant bits, magnitude in [2^low, 2^high), either sign.
    Hard Wide(int low, int high) {
        const uint64_t significand = engine_() | uint64_t(1) << 63;
        const int exponent = std::uniform_int_distribution<int>(low, high - 1)(engine_);
        return Signed(std::ldexp(Hard(significand), exponent - 63));
    }
    // A significand of `bits` random bits, the lowest set: products of two
    // such operands fall on or near the 64-bit halfway point at will.
    Hard Short(int bits, int low, int high) {
        const uint64_t significand = (engine_() >> (64 - bits)) | uint64_t(1) << (bits - 1) | 1;
        const int exponent = std::uniform_int_distribution<int>(low, high - 1)(engine_);
        return Signed(std::ldexp(Hard(significand), exponent - bits + 1));
    }
    uint64_t Bits64() { return engine_(); }
    double Uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(engine_);
    }
    int Integer(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
    // A group distance as the model's tables hold them: tenths, or any double.
    double Distance() { return engine_() % 2 ? Integer(0, 10000) / 10.0 : Uniform(0, 1000); }
    // A ring's divisor under one of the decays: i^0 .. i^4 for ring i of 1..17.
    double Decay() { return std::pow(double(Integer(1, 17)), Integer(0, 4)); }
    // f(d) of each kernel at a model distance, formed as the model forms it.
    Hard Kernel() {
        const Hard x = Distance();
        switch (Integer(0, 4)) {
            case 0:
                return double(x * x / 2);
            case 1:
                return double(x);
            case 2:
                return double(std::sqrt(x) * std::sqrt(2.0L));
            case 3:
                return double(std::sqrt(std::sqrt(x)) * 2 / std::sqrt(std::sqrt(2.0L)));
            default:
                return double((5 - x) * x / 3);
        }
    }
    Hard Term() { return (2 - Kernel()) / Decay(); }

private:
    Hard Signed(Hard x) { return engine_() % 2 ? -x : x; }
    std::mt19937_64 engine_;
};

void ExpectNone(const Differences& differences) {
    EXPECT_GT(differences.Compared(), 0);
    EXPECT_EQ(differences.Count(), 0) << differences.Examples();
}

// The operands of the model's own formulas: ring sums and terms, kernels,
// decays, change costs and the differences of scores.
TEST(SoftExtended, ModelOperationsMatchTheX87Unit) {
    Operands random(1);
    Differences differences;
    for (int n = 0; n < 20000; ++n) {
        const double sum = random.Uniform(-5000, 5000);
        const Hard term = random.Term();
        CompareBinary(differences, Op::Add, sum, term);
        CompareBinary(differences, Op::Subtract, sum, random.Distance() * random.Distance());
        const Hard x = random.Distance();
        CompareBinary(differences, Op::Multiply, x, x);
        CompareBinary(differences, Op::Multiply, random.Uniform(0, 1000), random.Distance());
        CompareBinary(differences, Op::Multiply, std::sqrt(x), std::sqrt(2.0L));
        CompareBinary(differences, Op::Multiply, 5 - x, x);
        CompareBinary(differences, Op::Divide, 2 - random.Kernel(), random.Decay());
        CompareBinary(differences, Op::Divide, x * x, 2);
        CompareBinary(differences, Op::Divide, std::sqrt(std::sqrt(x)) * 2, std::sqrt(std::sqrt(2.0L)));
        CompareSqrt(differences, x);
        CompareSqrt(differences, std::sqrt(x));
    }
    ExpectNone(differences);
}

// Full 64-bit operands at every distance of exponents, from equal (where a
// difference cancels) to far beyond the significand (where only a sticky bit
// is left of the smaller one).
TEST(SoftExtended, WideOperandsMatchTheX87Unit) {
    Operands random(2);
    Differences differences;
    for (int n = 0; n < 20000; ++n) {
        const Hard a = random.Wide(-40, 40);
        const int apart = random.Integer(0, 140);
        const Hard b = std::ldexp(random.Wide(-2, 2), std::ilogb(a) - apart);
        for (Op op : BinaryOps) {
            CompareBinary(differences, op, a, b);
            CompareBinary(differences, op, b, a);
        }
        CompareSqrt(differences, std::fabs(a));
    }
    ExpectNone(differences);
}

// Short significands put products, sums and differences exactly on the
// halfway point between two 64-bit values a quarter of the time, and next to
// it most of the rest; exact quotients and their neighbours do the same for
// division.
TEST(SoftExtended, TiesAtTheRoundingPointMatchTheX87Unit) {
    Operands random(3);
    Differences differences;
    for (int n = 0; n < 20000; ++n) {
        const Hard a = random.Short(33, -20, 20), b = random.Short(33, -20, 20);
        CompareBinary(differences, Op::Multiply, a, b);
        const Hard big = random.Wide(0, 1);
        const Hard half = std::ldexp(Hard(1), std::ilogb(big) - 64) * (random.Integer(0, 1) ? 1 : -1);
        // half + nudge stays exact; at 2^-63 its last bit falls below the sum's guard bits.
        for (Hard nudge : {Hard(0), std::ldexp(half, -random.Integer(1, 62)), std::ldexp(half, -63)}) {
            CompareBinary(differences, Op::Add, big, half + nudge);
            CompareBinary(differences, Op::Subtract, big, half - nudge);
        }
        const Hard quotient = random.Short(40, -10, 10), divisor = random.Short(20, -10, 10);
        const Hard product = quotient * divisor;  // exact: 60 bits
        for (Hard dividend :
             {product, std::nextafter(product, Hard(0)), std::nextafter(product, 2 * product)})
            CompareBinary(differences, Op::Divide, dividend, divisor);
    }
    ExpectNone(differences);
}

// Operands a few units from powers of two, where results cross into the
// next binade up or down, and signed zeros: every pair, every operation.
TEST(SoftExtended, NearPowersOfTwoAndZerosMatchTheX87Unit) {
    std::vector<Hard> values = {0.0L, -0.0L};
    for (int exponent : {-30, -1, 0, 1, 63, 64}) {
        // Spacing is `unit` just below the power and twice that above it.
        const Hard power = std::ldexp(Hard(1), exponent), unit = std::ldexp(power, -64);
        for (int k : {-3, -2, -1, 0, 1, 2, 3}) {
            values.push_back(power + k * unit * (k < 0 ? 1 : 2));
            values.push_back(-values.back());
        }
    }
    Differences differences;
    for (Hard a : values) {
        for (Hard b : values)
            for (Op op : BinaryOps) CompareBinary(differences, op, a, b);
        CompareSqrt(differences, std::fabs(a));
        CompareSqrt(differences, a * a);
    }
    ExpectNone(differences);
}

// double(a + b) where a lies exactly halfway between two doubles and b is
// too small to move the 64-bit sum: the x87 result rounds twice and lands on
// the even neighbour, where one rounding of the exact sum would go to the
// side of b. The software path must round twice in the same way.
TEST(SoftExtended, DoubleRoundingOfSumsMatchesTheX87Unit) {
    Operands random(4);
    Differences differences;
    int twice = 0;
    for (int n = 0; n < 5000; ++n) {
        const double m = random.Uniform(1, 4000);
        const double up = std::nextafter(m, 1e300), unit = up - m;
        const Hard halfway = m + Hard(unit) / 2;
        const bool even = (Bits(m) & 1) == 0;
        // Toward the odd neighbour, so that nearest-even pulls the other way.
        const double tiny = std::ldexp(unit, -random.Integer(13, 60)) * (even ? 1 : -1);
        const double onceRounded = even ? up : m;
        CompareBinary(differences, Op::Add, halfway, tiny);
        twice += double(halfway + tiny) != onceRounded;
    }
    EXPECT_EQ(twice, 5000);  // every case is one where rounding twice differs
    ExpectNone(differences);
}

// Rounding to double alone: 64-bit values whose dropped 11 bits lie at,
// just below and just above the halfway point, and all ones (a carry into
// the next binade).
TEST(SoftExtended, ConversionToDoubleMatchesTheX87Unit) {
    Operands random(5);
    Differences differences;
    for (int n = 0; n < 5000; ++n) {
        const uint64_t high = (random.Bits64() | uint64_t(1) << 63) & ~uint64_t(0x7ff);
        for (uint64_t low : {0x000, 0x001, 0x3ff, 0x400, 0x401, 0x7ff}) {
            const Hard x = std::ldexp(Hard(high | low), random.Integer(-100, 100));
            differences.Compare(x, Soft(x), "to double", x);
            differences.Compare(-x, Soft(-x), "to double", -x);
        }
        const Hard ones = std::ldexp(Hard(UINT64_MAX), random.Integer(-100, 100));
        differences.Compare(ones, Soft(ones), "to double", ones);
    }
    ExpectNone(differences);
}

TEST(SoftExtended, ConversionsFromDoubleAndIntegerAreExact) {
    Operands random(6);
    Differences differences;
    for (double d : {0.0, -0.0, DBL_MIN, -DBL_MIN, DBL_MAX, 1.0, -2.5, 0.1})
        differences.Compare(d, SoftExtended(d), "from double", d);
    for (int n = 0; n < 5000; ++n) {
        const double d = double(random.Wide(-1000, 1000));
        differences.Compare(d, SoftExtended(d), "from double", d);
        const int i = random.Integer(INT32_MIN, INT32_MAX);
        differences.Compare(i, SoftExtended(i), "from int", i);
    }
    for (int64_t i : {int64_t(0), int64_t(-1), INT64_MIN, INT64_MAX, INT64_MAX - 1024})
        differences.Compare(Hard(i), SoftExtended(i), "from int64_t", Hard(i));
    ExpectNone(differences);
}

// The fixed-point roundings of the tables: llround(ldexp(term, 40)), with
// terms and costs as the model forms them, and exact halves of either sign.
TEST(SoftExtended, FixedPointRoundingMatchesTheX87Unit) {
    Operands random(7);
    int mismatches = 0;
    auto compare = [&](Hard x, int exponent) {
        const int64_t hardware = std::llround(std::ldexp(x, exponent));
        const int64_t software = Llround(Ldexp(Soft(x), exponent));
        if (hardware != software && ++mismatches <= 5)
            ADD_FAILURE() << "llround " << Hex(x) << " * 2^" << exponent << ": x87 " << hardware
                          << ", software " << software;
    };
    for (int n = 0; n < 20000; ++n) {
        compare(random.Term(), 40);
        compare(double(Hard(random.Uniform(0, 1000)) * random.Distance()), 40);
        const Hard half = random.Integer(-1 << 30, 1 << 30) + 0.5L;
        compare(half, 0);
        compare(std::nextafter(half, Hard(0)), 0);
        compare(random.Wide(-1, 0), 0);
        compare(random.Wide(-70, -1), 0);
    }
    for (Hard x : {0.0L, -0.0L, 0.5L, -0.5L, 0x1p-64L}) compare(x, 0);
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace groupsim
