// The module's own 10^x, log10 x and x^y (physics::cr): exact and half-way
// results, special values, the faults of the checked formulas built on them,
// hard rounding cases, and a seeded random block against MPFR's correctly
// rounded results.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "checked.h"
#include "crmath.h"
#include "heat_balance.h"

namespace {

using physics::Fault;
using physics::FloatingPointError;
namespace cr = physics::cr;
namespace checked = physics::checked;
using R = physics::checked::Real;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPzExponent = 9.8066 / 287.0 / 0.0065;  // getPz's exponent

enum class Fn { Exp10, Log10, Pow };

// MPFR's correctly rounded binary64 result, subnormals included.
double mpfrReference(Fn fn, double x, double y = 0.0) {
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_t a, b, r;
    mpfr_inits2(53, a, b, r, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(a, x, MPFR_RNDN);
    mpfr_set_d(b, y, MPFR_RNDN);
    int t = 0;
    switch (fn) {
    case Fn::Exp10: t = mpfr_exp10(r, a, MPFR_RNDN); break;
    case Fn::Log10: t = mpfr_log10(r, a, MPFR_RNDN); break;
    case Fn::Pow: t = mpfr_pow(r, a, b, MPFR_RNDN); break;
    }
    mpfr_subnormalize(r, t, MPFR_RNDN);
    const double d = mpfr_get_d(r, MPFR_RNDN);
    mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
    return d;
}

double call(Fn fn, double x, double y = 0.0) {
    switch (fn) {
    case Fn::Exp10: return cr::exp10(x);
    case Fn::Log10: return cr::log10(x);
    case Fn::Pow: return cr::pow(x, y);
    }
    return 0.0;
}

std::uint64_t bitsOf(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Same bits, or both NaN.
::testing::AssertionResult sameDouble(double got, double want) {
    if ((std::isnan(got) && std::isnan(want)) || bitsOf(got) == bitsOf(want))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << got << " instead of " << want;
}

struct Case {
    double x, y, want;
};

// ---------------------------------------------------------------------------
// Exact results, half-way results and special values.

TEST(CrExp10, ExactHalfWayAndSpecialValues) {
    std::vector<Case> cases;
    double power = 1.0;  // 10^k is exact up to 10^22, and exact products get there
    for (int k = 0; k <= 22; ++k, power *= 10.0)
        cases.push_back({static_cast<double>(k), 0.0, power});
    // 10^23 = 2^23 5^23 and 5^23 has 54 bits: half-way between two doubles,
    // rounded to the even one.
    const double tenTo23 = 0x1.52d02c7e14af6p+76;
    ASSERT_EQ(bitsOf(tenTo23) & 1u, 0u);
    ASSERT_EQ(tenTo23, mpfrReference(Fn::Exp10, 23.0));
    cases.push_back({23.0, 0.0, tenTo23});
    cases.push_back({-0.0, 0.0, 1.0});
    cases.push_back({kInf, 0.0, kInf});
    cases.push_back({-kInf, 0.0, 0.0});
    cases.push_back({kNaN, 0.0, kNaN});
    cases.push_back({309.0, 0.0, kInf});          // past the largest double
    cases.push_back({1e300, 0.0, kInf});
    cases.push_back({-400.0, 0.0, 0.0});
    cases.push_back({-323.7, 0.0, 0.0});          // below 2^-1075
    cases.push_back({-323.6, 0.0, 0x1p-1074});    // rounds up to the least subnormal
    cases.push_back({0x1p-60, 0.0, 1.0});         // 1 + 2^-58.7 rounds to 1
    cases.push_back({-0x1p-60, 0.0, 1.0});
    for (const Case& c : cases)
        EXPECT_TRUE(sameDouble(cr::exp10(c.x), c.want)) << "exp10(" << c.x << ")";
    // The borders, against MPFR: the largest finite results and subnormals.
    for (double x : {308.2547155599167, 308.25471555991675, 308.2547, -307.7, -310.3, -323.3})
        EXPECT_TRUE(sameDouble(cr::exp10(x), mpfrReference(Fn::Exp10, x))) << std::hexfloat << x;
}

TEST(CrLog10, ExactAndSpecialValues) {
    std::vector<Case> cases;
    double power = 1.0;
    for (int k = 0; k <= 22; ++k, power *= 10.0)
        cases.push_back({power, 0.0, static_cast<double>(k)});
    cases.push_back({0.0, 0.0, -kInf});
    cases.push_back({-0.0, 0.0, -kInf});
    cases.push_back({-1.0, 0.0, kNaN});
    cases.push_back({-kInf, 0.0, kNaN});
    cases.push_back({kNaN, 0.0, kNaN});
    cases.push_back({kInf, 0.0, kInf});
    for (const Case& c : cases)
        EXPECT_TRUE(sameDouble(cr::log10(c.x), c.want)) << "log10(" << c.x << ")";
    EXPECT_FALSE(std::signbit(cr::log10(1.0)));
    // Extremes of the range and the neighbours of 1, against MPFR.
    for (double x : {0x1p-1074, 0x1.8p-1070, 0x1p-1022, 0x1.fffffffffffffp+1023,
                     1.0 - 0x1p-53, 1.0 + 0x1p-52, 1.0 - 0x1p-30, 1.0 + 0x1p-20, 0.1, 1e23})
        EXPECT_TRUE(sameDouble(cr::log10(x), mpfrReference(Fn::Log10, x))) << std::hexfloat << x;
}

TEST(CrPow, ExactHalfWayAndSpecialValues) {
    const std::vector<Case> cases = {
        // x = 1 and y = 0 give 1 whatever the other is.
        {1.0, kNaN, 1.0}, {1.0, kInf, 1.0}, {1.0, -1e300, 1.0},
        {kNaN, 0.0, 1.0}, {0.0, -0.0, 1.0}, {kInf, 0.0, 1.0}, {0.37, 0.0, 1.0},
        // Exact results.
        {2.0, -1074.0, 0x1p-1074}, {2.0, 1023.0, 0x1p1023}, {0.5, 3.0, 0.125},
        {4.0, 0.5, 2.0}, {2.25, 0.5, 1.5}, {2.25, 1.5, 3.375}, {6561.0, 0.25, 9.0},
        {0x1p-1074, 0.5, 0x1p-537}, {3.0, 33.0, 5559060566555523.0},
        // Half-way: 2^-1075 between 0 and 2^-1074 goes to 0, the even one;
        // 3^34 has 54 bits and lies half-way between two doubles, and so do
        // 9^17 and 81^8.5 (the same number), all to the even neighbour.
        {2.0, -1075.0, 0.0}, {0.5, 1075.0, 0.0},
        {3.0, 34.0, 0x1.d9fe779881944p+53}, {9.0, 17.0, 0x1.d9fe779881944p+53},
        {81.0, 8.5, 0x1.d9fe779881944p+53}, {-3.0, 34.0, 0x1.d9fe779881944p+53},
        // Overflow and underflow.
        {2.0, 1024.0, kInf}, {10.0, 400.0, kInf}, {1.5, 1e10, kInf}, {1.5, -1e10, 0.0},
        {0.9, 1e300, 0.0},
        // IEEE / C99 special values.
        {kNaN, 1.0, kNaN}, {2.0, kNaN, kNaN}, {-1.0, kInf, 1.0}, {0.5, kInf, 0.0},
        {0.5, -kInf, kInf}, {2.0, kInf, kInf}, {2.0, -kInf, 0.0},
        {0.0, -1.0, kInf}, {-0.0, -1.0, -kInf}, {-0.0, -2.0, kInf}, {-0.0, 3.0, -0.0},
        {-0.0, 0.5, 0.0}, {kInf, -2.0, 0.0}, {kInf, 0.5, kInf}, {-kInf, 3.0, -kInf},
        {-kInf, -3.0, -0.0}, {-kInf, 2.0, kInf}, {-2.0, 0.5, kNaN}, {-2.0, 3.0, -8.0},
        {-0.5, -3.0, -8.0}, {-2.0, 0x1p60, kInf}};
    for (const Case& c : cases)
        EXPECT_TRUE(sameDouble(cr::pow(c.x, c.y), c.want))
            << "pow(" << std::hexfloat << c.x << ", " << c.y << ")";
    EXPECT_EQ(mpfrReference(Fn::Pow, 3.0, 34.0), 0x1.d9fe779881944p+53);
    // More half-way results, normal and subnormal (5^23, 7^19 and 17^13 have
    // 54 bits; 3^25 2^-1075 and 7^5 2^-1075 are subnormal and odd multiples
    // of 2^-1075; the last, a y of 23/8, was found by bench/crmath_check):
    // MPFR's even side.
    for (const Case& c : std::vector<Case>{{5.0, 23.0, 0}, {25.0, 11.5, 0}, {7.0, 19.0, 0},
                                           {49.0, 9.5, 0}, {17.0, 13.0, 0}, {0x1.cp-213, 5.0, 0},
                                           {0x1.8p-42, 25.0, 0}, {0x1.4p-38, 23.0, 0},
                                           {0x1.7d784p-14, 2.875, 0}}) {
        const double want = mpfrReference(Fn::Pow, c.x, c.y);
        EXPECT_EQ(bitsOf(want) & 1u, 0u) << std::hexfloat << c.x << " " << c.y;
        EXPECT_TRUE(sameDouble(cr::pow(c.x, c.y), want)) << std::hexfloat << c.x << " " << c.y;
    }
    // 10^y goes through exp10: the same bits.
    for (double y : {-9.37, -0.5, 0.4459, 2.3, 23.0, 308.25, -323.6})
        EXPECT_TRUE(sameDouble(cr::pow(10.0, y), cr::exp10(y))) << y;
}

// ---------------------------------------------------------------------------
// Faults of the checked arithmetic and the formulas built on it.

Fault faultOf(void (*call)()) {
    try {
        call();
    } catch (const FloatingPointError& error) {
        return error.fault();
    }
    ADD_FAILURE() << "no FloatingPointError";
    return Fault::InvalidOperation;
}

TEST(CrFaults, CheckedWrappersAndFormulasRaiseAsBefore) {
    struct FaultCase {
        const char* what;
        void (*call)();
        Fault fault;
    };
    const FaultCase cases[] = {
        {"10 ^ 400", [] { (void)checked::power(R(10.0), R(400.0)); }, Fault::Overflow},
        {"1.5 ^ 1e10", [] { (void)checked::power(R(1.5), R(1e10)); }, Fault::Overflow},
        {"0 ^ -1", [] { (void)checked::power(R(0.0), R(-1.0)); }, Fault::DivisionByZero},
        {"log10 0", [] { (void)checked::log10(R(0.0)); }, Fault::DivisionByZero},
        {"log10 -1", [] { (void)checked::log10(R(-1.0)); }, Fault::InvalidOperation},
        {"log10 NaN", [] { (void)checked::log10(R(kNaN)); }, Fault::InvalidOperation},
        {"getTdew(0)", [] { (void)physics::getTdew(0.0); }, Fault::DivisionByZero},
        {"getTdew(-1)", [] { (void)physics::getTdew(-1.0); }, Fault::InvalidOperation},
        // Just below -237.3 deg C the Tetens exponent is huge and positive.
        {"getEs(-237.30001)", [] { (void)physics::getEs(-237.30001); }, Fault::Overflow},
    };
    for (const FaultCase& c : cases) {
        testing::internal::CaptureStderr();  // getTdew(0) warns on stderr
        EXPECT_EQ(faultOf(c.call), c.fault) << c.what;
        testing::internal::GetCapturedStderr();
    }
    // No fault where the result is a number: underflow to 0, NaN passing through.
    EXPECT_EQ(checked::power(R(10.0), R(-400.0)).v, 0.0);
    EXPECT_TRUE(std::isnan(checked::power(R(kNaN), R(2.0)).v));
    // Traced and Plain take the same function: the same bits as Real.
    for (double y : {-3.3, 0.4459, 2.5})
        for (double x : {10.0, 0.87}) {
            const double real = checked::power(R(x), R(y)).v;
            EXPECT_TRUE(sameDouble(checked::power(checked::Traced(x), checked::Traced(y)).v, real));
            EXPECT_TRUE(sameDouble(checked::power(checked::Plain(x), checked::Plain(y)).v, real));
        }
}

// ---------------------------------------------------------------------------
// Hard rounding cases: exact results so near a half-way point that the fast
// path's rounding test cannot decide them. Found by bench/crmath_check (MPFR
// at 256 bits), seed 20261211: "random" among its 2,000,000 random arguments
// per function, "constructed" among its arguments nearest to those whose
// result would be a half-way point just beside 1. The figure is the distance
// from half-way.

TEST(CrHardCases, DecidedByTheAccuratePath) {
    struct Hard {
        Fn fn;
        double x, y;
    };
    const Hard cases[] = {
        {Fn::Exp10, -0x1.0e44528f22218p-42, 0.0},   // 2^-21.6 ulp, random
        {Fn::Exp10, -0x1.ffee20c897644p+1, 0.0},    // 2^-21.2 ulp, random
        {Fn::Exp10, 0x1.0af64a4f80df8p+8, 0.0},     // 2^-19.8 ulp, random
        {Fn::Exp10, 0x1.df760b2cdeed3p-49, 0.0},    // 2^-59.2 ulp, constructed
        {Fn::Exp10, -0x1.d8832c6795363p-52, 0.0},   // 2^-56.9 ulp, constructed
        {Fn::Exp10, 0x1.897886636e8fbp-46, 0.0},    // 2^-53.2 ulp, constructed
        {Fn::Log10, 0x1.e93cdc39f0276p-364, 0.0},   // 2^-24.5 ulp, random
        {Fn::Log10, 0x1.38d3a25d5a61dp-2, 0.0},     // 2^-22.6 ulp, random
        {Fn::Log10, 0x1.5c67fa0a84719p+4, 0.0},     // 2^-22.1 ulp, random
        {Fn::Pow, 0x1.dbd66b24edab2p+0, 0x1.1a3cb0582df4cp+4},     // 2^-26.6 ulp, random
        {Fn::Pow, 0x1.8b6217a00754p-4, kPzExponent},               // 2^-21.2 ulp, random
        {Fn::Pow, 0x1.effab89411e94p-2, kPzExponent},              // 2^-20.3 ulp, random
        {Fn::Pow, 0x1.c23855cbdfa81p+0, -0x1.31fdb3ecf1bc3p-44},   // 2^-53.7 ulp, constructed
    };
    for (const Hard& c : cases)
        EXPECT_TRUE(sameDouble(call(c.fn, c.x, c.y), mpfrReference(c.fn, c.x, c.y)))
            << std::hexfloat << c.x << " " << c.y;
}

// ---------------------------------------------------------------------------
// A seeded random block against MPFR, 4000 arguments per function.

TEST(CrRandom, AgreesWithMpfr) {
    std::mt19937_64 rng(14);
    auto uniform = [&](double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(rng() >> 11) * 0x1p-53;
    };
    auto anyPositive = [&] {
        const std::uint64_t b = rng() % 0x7ff0000000000000ull + 1;
        double x;
        std::memcpy(&x, &b, sizeof x);
        return x;
    };
    int differing = 0;
    auto expectSame = [&](Fn fn, double x, double y) {
        if (!sameDouble(call(fn, x, y), mpfrReference(fn, x, y)) && ++differing <= 10)
            ADD_FAILURE() << std::hexfloat << "fn " << static_cast<int>(fn) << " at " << x
                          << ", " << y;
    };
    for (int i = 0; i < 4000; ++i) {
        // exp10: the whole range with both borders, and the module's -10..10.
        expectSame(Fn::Exp10, i % 2 ? uniform(-10.0, 10.0) : uniform(-330.0, 310.0), 0.0);
        // log10: all positive doubles (subnormals too) and around 1.
        expectSame(Fn::Log10,
                   i % 2 ? anyPositive() : 1.0 + std::ldexp(uniform(-1.0, 1.0), -(i % 40)),
                   0.0);
        // pow: x in (0, 2] with getPz's exponent, and with a general y.
        const double x = uniform(0.0, 2.0) + 0x1p-60;
        expectSame(Fn::Pow, x, i % 2 ? kPzExponent : uniform(-60.0, 60.0));
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
