// computeRows: the surface temperature searches of several rows in vector
// lanes must give computeRow's bits, statuses and messages at every lane
// width, forced one by one, whatever the other lanes are doing.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crmath.h"
#include "lanes.h"
#include "row.h"

using namespace calculator;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::size_t indexOf(std::string_view name) {
    for (std::size_t i = 0; i < kInputNames.size(); ++i)
        if (kInputNames[i] == name)
            return i;
    throw std::logic_error("no input " + std::string(name));
}

RowInputs with(std::initializer_list<std::pair<std::string_view, double>> changes) {
    RowInputs in = defaultRowInputs();
    for (const auto& [name, value] : changes)
        in[indexOf(name)] = value;
    return in;
}

struct Point {
    const char* name;
    RowInputs in;
};

// Rows that end differently or after very different numbers of passes, each
// with the way it ends (found with getTs's observer and computeRow).
const Point kSpecial[] = {
    {"default inputs, 20 passes", defaultRowInputs()},
    {"Ld 1e7, 376 passes", with({{"Ld", 1e7}})},
    {"no wind, Ld 1e5, 126 passes", with({{"u", 0.0}, {"Ld", 1e5}})},
    {"Q < 0 at Ta -207.3, 23 passes", with({{"Ta", -207.3}, {"Rs", 0.0}, {"Ld", 0.0}})},
    {"huge latent factor (beta 1e10)", with({{"beta", 1e10}})},
    {"no transfer (ch 0)", with({{"ch", 0.0}})},
    {"lE exactly 0 (beta 0): bowen NaN", with({{"beta", 0.0}})},
    {"out of range: rh 150", with({{"rh", 150.0}})},
    {"out of range: u -1", with({{"u", -1.0}})},
    {"out of range: pa 0", with({{"pa", 0.0}})},
    {"out of range: albedo NaN", with({{"albedo", kNaN}})},
    {"out of range: two inputs, the first reported", with({{"ch", 2.0}, {"rh", -1.0}})},
    {"division by zero before the search (Ta -273.15)", with({{"Ta", -273.15}})},
    {"division by zero in the second pass (Tetens at -237.3)",
     with({{"Ta", -227.3}, {"Rs", 0.0}, {"Ld", 0.0}})},
    {"division by zero (pa 1e-300)", with({{"pa", 1e-300}})},
    {"overflow before the search (Rs, Ld 1e308)", with({{"Rs", 1e308}, {"Ld", 1e308}})},
    {"overflow of the latent factor (beta 1e303)", with({{"beta", 1e303}})},
    {"overflow (Ta 1e300)", with({{"Ta", 1e300}})},
    {"invalid operation (Ta NaN)", with({{"Ta", kNaN}})},
    {"invalid operation (u inf)", with({{"u", kInf}})},
    {"no balance: the step below the spacing of doubles (u 1e300, ch 1)",
     with({{"u", 1e300}, {"ch", 1.0}})},
    {"no balance: the pass bound (no wind, Q < 0)",
     with({{"u", 0.0}, {"Rs", 0.0}, {"Ld", 0.0}})},
    {"no balance: Ld -1e300", with({{"Ld", -1e300}})},
};

std::uint64_t splitmix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

double uniform(std::uint64_t& state, double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(splitmix(state) >> 11) * 0x1p-53;
}

// Weather a station meets, then the special rows spread among them so that
// each shares its block of lanes with clean rows.
std::vector<Point> table() {
    static const double kRanges[10][2] = {
        {-20.0, 40.0}, {20.0, 100.0}, {0.5, 10.0}, {850.0, 1050.0}, {0.1, 0.4},
        {0.001, 0.005}, {0.05, 1.0}, {0.0, 1000.0}, {200.0, 450.0}, {-50.0, 150.0}};
    std::uint64_t state = 2026;
    std::vector<Point> points;
    for (int i = 0; i < 600; ++i) {
        RowInputs in;
        for (std::size_t k = 0; k < in.size(); ++k)
            in[k] = uniform(state, kRanges[k][0], kRanges[k][1]);
        points.push_back({"weather", in});
    }
    std::size_t at = 3;
    for (const Point& p : kSpecial) {
        points.insert(points.begin() + static_cast<std::ptrdiff_t>(at), p);
        at += 19;
    }
    return points;
}

bool sameBits(const RowResults& a, const RowResults& b) {
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

const LaneWidth kWidths[] = {LaneWidth::One, LaneWidth::Two, LaneWidth::Four, LaneWidth::Eight};

class Lanes : public ::testing::TestWithParam<LaneWidth> {
protected:
    void SetUp() override {
        if (!hasLaneWidth(GetParam()))
            GTEST_SKIP() << static_cast<int>(GetParam()) << " lanes: not on this processor";
    }

    // computeRows on points[first .. first + n) against computeRow row by row.
    void expectSameAsComputeRow(const std::vector<Point>& points, std::size_t first,
                                std::size_t n) {
        std::vector<RowInputs> in;
        for (std::size_t i = first; i < first + n; ++i)
            in.push_back(points[i].in);
        std::vector<RowResults> out(n);
        std::vector<RowOutcome> outcome(n);
        computeRows(in.data(), out.data(), outcome.data(), n, GetParam());
        for (std::size_t i = 0; i < n; ++i) {
            SCOPED_TRACE("row " + std::to_string(first + i) + ": " + points[first + i].name);
            RowResults expected;
            const RowOutcome expectedOutcome = computeRow(in[i], expected);
            EXPECT_EQ(outcome[i].status, expectedOutcome.status);
            EXPECT_EQ(outcome[i].input, expectedOutcome.input);
            EXPECT_TRUE(sameBits(out[i], expected));
            EXPECT_EQ(rowMessage(outcome[i], in[i]), rowMessage(expectedOutcome, in[i]));
        }
    }
};

// The whole table in one block: clean rows, rows that end in each status and
// rows that take from 20 to 100000 passes share the lanes.
TEST_P(Lanes, TableGivesComputeRowsBitsStatusesAndMessages) {
    const std::vector<Point> points = table();
    expectSameAsComputeRow(points, 0, points.size());
}

// Blocks of 1 to 17 rows, shorter and longer than the lanes, from several
// places in the table.
TEST_P(Lanes, ShortBlocks) {
    const std::vector<Point> points = table();
    for (std::size_t n = 1; n <= 17; ++n)
        for (const std::size_t first : {std::size_t{0}, std::size_t{41}, std::size_t{98}})
            expectSameAsComputeRow(points, first, n);
}

INSTANTIATE_TEST_SUITE_P(Widths, Lanes, ::testing::ValuesIn(kWidths),
                         [](const ::testing::TestParamInfo<LaneWidth>& width) {
                             return std::to_string(static_cast<int>(width.param)) + "lanes";
                         });

// The special rows must keep ending as their names say, or the table stops
// testing what it claims to.
TEST(LanesTable, EndsInEveryStatus) {
    int seen[kRowStatusCount] = {};
    for (const Point& p : kSpecial) {
        RowResults out;
        ++seen[static_cast<int>(computeRow(p.in, out).status)];
    }
    // Missing is the front ends' status for a gap: the engine never sees one.
    for (int s = 0; s < static_cast<int>(RowStatus::Missing); ++s)
        EXPECT_GE(seen[s], 1) << statusName(static_cast<RowStatus>(s));
    EXPECT_EQ(seen[static_cast<int>(RowStatus::NoBalance)], 3);
}

TEST(LaneWidths, NarrowedToWhatTheProcessorHas) {
    EXPECT_TRUE(hasLaneWidth(LaneWidth::One));
    EXPECT_EQ(laneWidth(LaneWidth::One), LaneWidth::One);
    for (const LaneWidth w : kWidths) {
        const LaneWidth used = laneWidth(w);
        EXPECT_TRUE(hasLaneWidth(used));
        EXPECT_LE(static_cast<int>(used), static_cast<int>(w));
        if (hasLaneWidth(w)) {
            EXPECT_EQ(used, w);
        }
    }
    EXPECT_TRUE(hasLaneWidth(laneWidth(LaneWidth::Auto)));
}

// The lanes' 10^x against the correctly rounded scalar one: the same bits on
// a few hundred thousand arguments over the search's exponents and the fast
// path's whole range with its edges (bench/lanes_exp10_check runs millions).
TEST(LaneExp10, CorrectlyRoundedAsTheScalarFunction) {
    using Exp10 = std::size_t (*)(const double*, double*, std::size_t, lanes::TenTo);
    const std::pair<LaneWidth, Exp10> kernels[] = {{LaneWidth::Two, lanes::exp10_2},
                                                    {LaneWidth::Four, lanes::exp10_4},
                                                    {LaneWidth::Eight, lanes::exp10_8}};
    std::uint64_t state = 7;
    std::vector<double> x;
    for (int i = 0; i < 200000; ++i)
        x.push_back(uniform(state, -2.5, 2.5));
    for (int i = 0; i < 100000; ++i)
        x.push_back(uniform(state, -330.0, 330.0));
    for (const double edge : {0.0, -0.0, 1.0, 2.0, 22.0, 23.0, -1.0, 307.0, -307.0,
                              std::nextafter(307.0, 400.0), 308.25, 308.3, -323.5, -400.0,
                              kInf, -kInf, kNaN, 1e-300, -1e-300})
        x.push_back(edge);
    std::vector<double> expected(x.size()), y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        expected[i] = physics::cr::exp10(x[i]);
    for (const auto& [width, exp10] : kernels) {
        if (!hasLaneWidth(width))
            continue;
        const std::size_t undecided = exp10(x.data(), y.data(), x.size(), physics::cr::exp10);
        // About 1 % of the arguments are undecided; far more means the bound
        // or the rounding test went wrong.
        EXPECT_LT(undecided, x.size() / 25);
        std::size_t differ = 0;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (std::memcmp(&y[i], &expected[i], sizeof(double)) != 0 && differ++ < 5)
                ADD_FAILURE() << static_cast<int>(width) << " lanes: 10^" << std::hexfloat
                              << x[i] << " = " << y[i] << ", scalar " << expected[i];
        EXPECT_EQ(differ, 0U) << static_cast<int>(width) << " lanes";
    }
}

}  // namespace
