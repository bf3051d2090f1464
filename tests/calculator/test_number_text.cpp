// Our number texts against the standard library's <charconv>, which the
// native build has: the same bytes for every double, the same reading for
// every text. The WebAssembly build has no floating-point <charconv>, so these
// functions are what both builds use; here they are held to the original.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "number_text.h"

using namespace calculator;

namespace {

// Positive infinity, used both as an edge value and as the direction for nextafter when stepping
// upward.
constexpr double kInf = std::numeric_limits<double>::infinity();
// A quiet NaN; its negation gives a NaN with the sign bit set, so both signs of NaN are covered.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a double from any 64-bit pattern through memcpy, so NaN payloads, infinities and
// subnormals can be produced without aliasing casts.
double fromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Comparisons go through the bits, so -0.0 and 0.0, or NaNs that differ in sign or payload, count
// as different.
std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The reference for the shortest form: to_chars without a format writes the shortest text that
// reads back to the same double, choosing fixed or scientific, whichever is shorter.
std::string standardShortest(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// With a precision the text can be long: the largest double alone has 309 integer digits, and the
// tests add at most 30 decimals here.
std::string standardFixed(double value, int decimals) {
    char buffer[1024];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

// Each wrapper starts from an empty string, so the result holds exactly what the call appended.
std::string ourShortest(double value) {
    std::string text;
    appendShortest(text, value);
    return text;
}

std::string ourFixed(double value, int decimals) {
    std::string text;
    appendFixed(text, value, decimals);
    return text;
}

// Values where a layout or rounding decision changes.
std::vector<double> edgeValues() {
    // Signed zeros, exact halves, thirds, powers of ten where the layout switches, 2^53 and the
    // literal just past it, subnormal and normal limits, infinities and NaNs.
    std::vector<double> values = {
        0.0, -0.0, 1.0, -1.0, 0.1, 0.2, 0.3, 1.0 / 3.0, 2.0 / 3.0, 0.5, 1.5, 2.5, 0.125,
        0.375, 1e-5, 1e-4, 1e-3, 1.5e-5, 1.25e-5, 1e4, 1e5, 1e6, 1.5e5, 123456.0, 1234567.0,
        1e15, 1e16, 1e17, 1e21, 1e22, 1e23, 9007199254740992.0, 9007199254740993.0,
        5e-324, 1e-323, 2.2250738585072014e-308, 2.2250738585072009e-308, DBL_MIN, DBL_MAX,
        -DBL_MAX, 1.7976931348623157e308, 1e100, 1e-100, 1e99, 1e-99, 9.5, 0.05, 0.95, 0.995,
        0.9999999999999999, 299792458.0, 1033.2, 28.03466796875, 0.006182562, -17.42501,
        kInf, -kInf, kNaN, -kNaN};
    // From the least subnormal, 2^-1074, to 2^1023: 2098 powers of two, each a double.
    for (int e = -1074; e <= 1023; ++e)
        values.push_back(std::ldexp(1.0, e));  // the shorter rounding interval of 2^e
    // 632 decimal powers as strtod reads them, each with its two neighbours: 1896 values whose
    // shortest texts switch between one digit and many.
    for (int e = -323; e <= 308; ++e) {
        const double power = std::strtod(("1e" + std::to_string(e)).c_str(), nullptr);
        values.push_back(power);
        values.push_back(std::nextafter(power, 0.0));
        values.push_back(std::nextafter(power, kInf));
    }
    return values;
}

TEST(NumberText, ShortestIsToCharsOnEdgeValues) {
    // ASSERT stops at the first difference and prints the value's bit pattern in hex.
    for (const double value : edgeValues())
        ASSERT_EQ(ourShortest(value), standardShortest(value))
            << "bits 0x" << std::hex << bitsOf(value);
    // Fixed would be "0.00001", 7 characters, against 5 for "1e-05"; the exponent keeps at least
    // two digits.
    EXPECT_EQ(ourShortest(1e-5), "1e-05");
    // The fixed form "100000" has 6 characters, against 5 for "1e+05".
    EXPECT_EQ(ourShortest(1e5), "1e+05");  // shorter than 100000
    // "10000" and "1e+04" both have 5 characters.
    EXPECT_EQ(ourShortest(1e4), "10000");  // a tie goes to fixed
    // Compared against to_chars rather than a literal, so the NaN's sign follows the library.
    EXPECT_EQ(ourShortest(-kNaN), standardShortest(-kNaN));
}

TEST(NumberText, FixedIsToCharsOnEdgeValues) {
    // Precisions of 17 and 30 go past the digits that identify a double and show the exact binary
    // value's expansion.
    for (const double value : edgeValues())
        for (const int decimals : {0, 1, 2, 3, 4, 5, 17, 30})
            ASSERT_EQ(ourFixed(value, decimals), standardFixed(value, decimals))
                << "bits 0x" << std::hex << bitsOf(value) << std::dec << ", " << decimals
                << " decimals";
    // Exact halves round to even, as printf does.
    EXPECT_EQ(ourFixed(0.125, 2), "0.12");
    // 0.375 is exact and half-way between 0.37 and 0.38; 8 is the even digit.
    EXPECT_EQ(ourFixed(0.375, 2), "0.38");
    // 2.5 lies half-way between 2 and 3 and goes to 2.
    EXPECT_EQ(ourFixed(2.5, 0), "2");
    // The sign of negative zero survives rounding to a fixed width.
    EXPECT_EQ(ourFixed(-0.0, 1), "-0.0");
    // 2^-1074 has exactly 1074 decimal places, so "0." plus 1074 digits makes 1076 characters.
    EXPECT_EQ(ourFixed(5e-324, 1074).size(), 1076u);  // every digit of the least subnormal
}

// A seeded block of random doubles: bit patterns over the whole range, and
// values of the magnitudes the calculator shows.
TEST(NumberText, RandomDoublesAreToCharsBytes) {
    // A fixed seed makes a failure repeat with the same bit pattern.
    std::mt19937_64 random(20261211);
    for (int i = 0; i < 2'000'000; ++i) {
        // A uniform 64-bit pattern reaches NaNs, infinities and subnormals as often as their share
        // of patterns.
        double value = fromBits(random());
        ASSERT_EQ(ourShortest(value), standardShortest(value))
            << "bits 0x" << std::hex << bitsOf(value);
        // Up to 53 random bits as an integer below 2^53, scaled by 2^-110 to 2^-11, so every value
        // lies below 2^42 and carries many significant bits.
        value = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 100) - 110);
        ASSERT_EQ(ourShortest(value), standardShortest(value))
            << "bits 0x" << std::hex << bitsOf(value);
        // Zero to six decimals.
        const int decimals = static_cast<int>(random() % 7);
        ASSERT_EQ(ourFixed(value, decimals), standardFixed(value, decimals))
            << "bits 0x" << std::hex << bitsOf(value) << std::dec << ", " << decimals
            << " decimals";
    }
    // Fixed text for any pattern, including magnitudes whose fixed text runs to hundreds of
    // digits.
    for (int i = 0; i < 100'000; ++i) {
        const double value = fromBits(random());
        const int decimals = static_cast<int>(random() % 7);
        ASSERT_EQ(ourFixed(value, decimals), standardFixed(value, decimals))
            << "bits 0x" << std::hex << bitsOf(value) << std::dec << ", " << decimals
            << " decimals";
    }
}

// What std::from_chars makes of the whole text, with a value beyond a
// double's range read as what it rounds to.
bool standardRead(const std::string& text, double& value) {
    // The whole text must be consumed: "0x10" reads "0", stops at 'x', and so counts as refused.
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ptr != end || text.empty())
        return false;
    // from_chars leaves value unchanged when out of range, so strtod supplies what the text rounds
    // to, as for "1e999".
    if (result.ec == std::errc::result_out_of_range)
        value = std::strtod(text.c_str(), nullptr);
    else if (result.ec != std::errc{})
        return false;
    return true;
}

// readDecimal must accept exactly the texts from_chars accepts and give the same bits; two NaNs
// match whatever their bits.
void expectSameReading(const std::string& text) {
    double expected = 0.0;
    double ours = 0.0;
    const bool standard = standardRead(text, expected);
    ASSERT_EQ(readDecimal(text, ours), standard) << '"' << text << '"';
    if (standard && !(std::isnan(expected) && std::isnan(ours))) {
        ASSERT_EQ(bitsOf(ours), bitsOf(expected)) << '"' << text << '"';
    }
}

TEST(NumberText, ReadsWhatFromCharsReads) {
    // Accepted forms, texts that stop early, signs from_chars refuses, hex, special-value
    // spellings, overflow, underflow, and long texts near the largest double and the least
    // subnormal.
    const char* const texts[] = {
        "0", "-0", "12", "-0.5", ".5", "5.", ".", "-", "", "1e3", "1E-3", "1e+3", "1e", "1e+",
        "1e-", "e5", "1.2.3", "+3", "--1", " 1", "1 ", "0x1p3", "0x10", "inf", "-inf", "INF",
        "Infinity", "infinit", "infinityx", "nan", "-NaN", "nan()", "nan(abc_12)", "nan(",
        "nan(a b)", "nan)", "1e999", "-1e999", "1e-400", "2.4703282292062328e-324",
        "4.9406564584124654e-324", "2.2250738585072011e-308", "1,5", "1_000", "١",
        "0.30000000000000000000000000000000000000000001",
        "179769313486231580793728971405303415079934132710037826936173778980444968292764750946"
        "649017977587207096330286416692887910946555547851940402630657488671505820681908902000"
        "708383676273854845817711531764475730270069855571366959622842914819860834936475292719"
        "074168444365510704342711559699508093042880177904174497791.9999999999999999999999999",
        "1e-324"};
    for (const char* text : texts)
        expectSameReading(text);
}

TEST(NumberText, RandomTextsReadAsFromCharsReadsThem) {
    std::mt19937_64 random(4217);
    // Digits, signs, exponent letters, the letters of inf, nan and infinity, brackets, underscore
    // and space; lengths run from 0 to 9.
    const std::string alphabet = "0123456789.eE+-naifNItyx()_ ";
    for (int i = 0; i < 300'000; ++i) {
        std::string text;
        const auto length = random() % 10;
        for (std::size_t c = 0; c < length; ++c)
            text.push_back(alphabet[random() % alphabet.size()]);
        expectSameReading(text);
    }
    for (int i = 0; i < 300'000; ++i) {  // the shortest texts read back exactly
        const double value = fromBits(random());
        // Only finite values are read back, through the shortest text appendShortest writes.
        if (std::isfinite(value))
            expectSameReading(ourShortest(value));
    }
}

}  // namespace
