// Prints the bits of the formula module's results, one line per case, so that
// builds for different platforms can be compared with cmp: every public
// function of heat_balance.h over a fixed table of inputs (edge cases and
// seeded random ones), and the module's own 10^x, log10 x and x^y
// (crmath.h) on seeded random arguments.
//
// A line is the function's name, its arguments and its results, each double
// as its 64-bit pattern in hex (a NaN as "nan", whose sign and payload the
// platforms choose differently), or the text of the error it raised:
//   getEs 4024000000000000 -> 4031154a4f2bbc29
//   getTdew 0000000000000000 -> FloatingPointError: Floating-point division by zero
//   cr.exp10 c0091d1a2c7bf3d6 -> 3f2b3f1e49c11a7a
// The cr.* lines are what the MPFR check (mpfr_check.cpp) reads.
//
// Only basic arithmetic and integer work make the inputs (no std::
// distribution, whose output differs between standard libraries), and the
// program prints no text of a floating-point number, so every platform prints
// the same lines when the module computes the same bits.
//
//   physics_bits [cases per function, default 400]
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "crmath.h"
#include "heat_balance.h"

namespace {

// splitmix64: a fixed sequence from a seed, the same on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }

    // Evenly in [lo, hi): 53 random bits scaled, basic operations only.
    double uniform(double lo, double hi) {
        const double unit = static_cast<double>(next() >> 11) * 0x1p-53;
        return lo + unit * (hi - lo);
    }

    // A positive finite double with every exponent equally likely
    // (subnormals included): random bits below the exponent field.
    double anyPositive() {
        for (;;) {
            const std::uint64_t bits = next() & 0x7fffffffffffffffu;
            if ((bits >> 52) != 0x7ff && bits != 0)
                return fromBits(bits);
        }
    }

    static double fromBits(std::uint64_t bits) {
        double x;
        std::memcpy(&x, &bits, sizeof x);
        return x;
    }

private:
    std::uint64_t state_;
};

std::string hex(double x) {
    if (std::isnan(x))
        return "nan";
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, bits);
    return text;
}

// Prints one case: name, arguments, then what compute gave, its results or
// the error it raised.
template <class Compute>
void printCase(const std::string& name, const std::vector<double>& args, Compute&& compute) {
    std::string line = name;
    for (double a : args)
        line += ' ' + hex(a);
    line += " ->";
    try {
        for (double r : compute())
            line += ' ' + hex(r);
    } catch (const std::exception& e) {
        line += ' ';
        line += e.what();
    }
    std::puts(line.c_str());
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Values every argument also takes besides random ones: zeros, non-finite
// values, extremes, and the edges of the module's domains.
const std::vector<double> kEdges{
    0.0, -0.0, 1.0, -1.0, kInf, -kInf, kNaN, 1e300, -1e300, 0x1p-1074, -0x1p-1074,
    -273.15, -237.3, -243.3, -243.4, 6.11, 1013.25, 2500000.0 / 2400.0};

using Results = std::vector<double>;

// Arguments of one function: each drawn in its range, with edge values mixed
// in: the first cases walk every edge value through each argument in turn.
struct Ranges {
    std::vector<std::pair<double, double>> of;

    std::vector<double> draw(Random& random, long n) const {
        std::vector<double> args;
        const long edgeCases = static_cast<long>(kEdges.size() * of.size());
        for (std::size_t i = 0; i < of.size(); ++i) {
            double a = random.uniform(of[i].first, of[i].second);
            if (n < edgeCases && static_cast<long>(i) == n / static_cast<long>(kEdges.size()))
                a = kEdges[static_cast<std::size_t>(n) % kEdges.size()];
            args.push_back(a);
        }
        return args;
    }
};

void heatBalanceFunctions(long cases) {
    using namespace physics;
    const std::pair<double, double> T{-60.0, 60.0}, P{300.0, 1100.0}, e{0.01, 80.0},
        q{0.0, 0.04}, frac{0.0, 1.0}, Q{-500.0, 1500.0}, any{-1e4, 1e4};
    Random random(20261211);

    struct Function {
        const char* name;
        Ranges ranges;
        Results (*compute)(const std::vector<double>&);
    };
    const Function functions[] = {
        {"getRho", {{T, P, e}}, [](const std::vector<double>& a) -> Results { return {getRho(a[0], a[1], a[2])}; }},
        {"getCp", {{T}}, [](const std::vector<double>& a) -> Results { return {getCp(a[0])}; }},
        {"getL", {{T}}, [](const std::vector<double>& a) -> Results { return {getL(a[0])}; }},
        {"getPz", {{P, T, {-500.0, 9000.0}}}, [](const std::vector<double>& a) -> Results { return {getPz(a[0], a[1], a[2])}; }},
        {"getEs", {{{-100.0, 100.0}}}, [](const std::vector<double>& a) -> Results { return {getEs(a[0])}; }},
        {"getQs", {{T, P}}, [](const std::vector<double>& a) -> Results { return {getQs(a[0], a[1])}; }},
        {"getDes", {{T}}, [](const std::vector<double>& a) -> Results { return {getDes(a[0])}; }},
        {"getDqs", {{T, P}}, [](const std::vector<double>& a) -> Results { return {getDqs(a[0], a[1])}; }},
        {"getQ", {{e, P}}, [](const std::vector<double>& a) -> Results { return {getQ(a[0], a[1])}; }},
        {"getE", {{q, P}}, [](const std::vector<double>& a) -> Results { return {getE(a[0], a[1])}; }},
        {"getErh", {{frac, T}}, [](const std::vector<double>& a) -> Results { return {getErh(a[0], a[1])}; }},
        {"getEwet", {{T, T, P}}, [](const std::vector<double>& a) -> Results { return {getEwet(a[0], a[1], a[2])}; }},
        {"getTdew", {{e}}, [](const std::vector<double>& a) -> Results { return {getTdew(a[0])}; }},
        {"getLdown0", {{T, e}}, [](const std::vector<double>& a) -> Results { return {getLdown0(a[0], a[1])}; }},
        {"getLdown", {{T, e, frac}}, [](const std::vector<double>& a) -> Results { return {getLdown(a[0], a[1], a[2])}; }},
        {"getW", {{{-80.0, 40.0}}}, [](const std::vector<double>& a) -> Results { return {getW(a[0])}; }},
        {"getW2", {{{-80.0, 40.0}}}, [](const std::vector<double>& a) -> Results { return {getW2(a[0])}; }},
        {"getTsEq", {{Q, T, P}}, [](const std::vector<double>& a) -> Results {
             double Lu = 0.0, H = 0.0, lE = 0.0;
             const double Ts = getTsEq(a[0], a[1], a[2], Lu, H, lE);
             return {Ts, Lu, H, lE};
         }},
        {"getEpen", {{{0.0, 3e7}, {0.0, 0.0}, T, {0.0, 20.0}, e}}, [](const std::vector<double>& a) -> Results {
             return {getEpen(a[0], a[1], a[2], a[3], a[4])};
         }},
        {"getEpt", {{{0.0, 3e7}, {0.0, 0.0}, T}}, [](const std::vector<double>& a) -> Results { return {getEpt(a[0], a[1], a[2])}; }},
        {"getProd", {{any, any}}, [](const std::vector<double>& a) -> Results { return {getProd(a[0], a[1])}; }},
        {"getLinUp", {{any}}, [](const std::vector<double>& a) -> Results { return {getLinUp(a[0])}; }},
        {"getLinDown", {{any}}, [](const std::vector<double>& a) -> Results { return {getLinDown(a[0])}; }},
    };
    for (const Function& f : functions)
        for (long n = 0; n < cases; ++n) {
            const std::vector<double> a = f.ranges.draw(random, n);
            printCase(f.name, a, [&] { return f.compute(a); });
        }
}

// getTs: its result, Lu, H and lE, and the number of passes its observer saw
// (as a double), or the error, and the same without an observer; on random weather and on the inputs where the
// search faults or finds no balance.
void surfaceTemperature(long cases) {
    Random random(20261212);
    auto solve = [](double Q, double u, double Ta, double qa, double pa, double ch,
                    double beta) {
        printCase("getTs", {Q, u, Ta, qa, pa, ch, beta}, [&]() -> Results {
            double Lu = -1.0, H = -1.0, lE = -1.0;
            int passes = 0;
            const double Ts = physics::getTs(Q, u, Ta, qa, pa, ch, beta, Lu, H, lE,
                                             [&](const physics::TsPass& p) { passes = p.pass; });
            return {Ts, Lu, H, lE, static_cast<double>(passes)};
        });
        printCase("getTs(unobserved)", {Q, u, Ta, qa, pa, ch, beta}, [&]() -> Results {
            double Lu = -1.0, H = -1.0, lE = -1.0;
            const double Ts = physics::getTs(Q, u, Ta, qa, pa, ch, beta, Lu, H, lE);
            return {Ts, Lu, H, lE};
        });
    };
    // The calculator's defaults, then the documented faults and dead ends:
    // absolute zero, a trial temperature at the Tetens pole, a NaN input, no
    // wind with a deficit, an overflow of 10^x far below the pole.
    const double qa = physics::getQ(physics::getErh(0.6, 15.0), 1013.25);
    solve(454.0, 2.0, 15.0, qa, 1013.25, 0.001, 0.2);
    solve(454.0, 2.0, -273.15, qa, 1013.25, 0.001, 0.2);
    solve(454.0, 2.0, -247.3, qa, 1013.25, 0.001, 0.2);
    solve(454.0, 2.0, kNaN, qa, 1013.25, 0.001, 0.2);
    solve(-100.0, 0.0, 15.0, qa, 1013.25, 0.001, 0.2);
    solve(10000.0, 2.0, 15.0, qa, 1013.25, 0.001, 0.2);
    solve(454.0, kInf, 15.0, qa, 1013.25, 0.001, 0.2);
    solve(454.0, 1000.0, -40.0, 0.03, 300.0, 1.0, 100.0);
    for (long n = 0; n < cases; ++n) {
        const double Ta = random.uniform(-50.0, 60.0);
        const double pa = random.uniform(500.0, 1100.0);
        const double rh = random.uniform(0.0, 1.0);
        const double q = physics::getQ(physics::getErh(rh, Ta), pa);
        // One draw a statement: the order of a call's arguments is the compiler's.
        const double Q = random.uniform(-300.0, 1200.0);
        const double u = random.uniform(0.0, 20.0);
        const double ch = random.uniform(0.0002, 0.01);
        const double beta = random.uniform(0.0, 1.0);
        solve(Q, u, Ta, q, pa, ch, beta);
    }
}


// 10^x, log10 x and x^y on seeded random arguments: the ranges the module
// uses and the whole range of each function.
void powersAndLogarithms(long cases) {
    Random random(20261213);
    constexpr double kPressureExponent = 9.8066 / 287.0 / 0.0065;
    for (long n = 0; n < cases; ++n) {
        const double x = n % 4 == 0 ? random.uniform(-330.0, 310.0)
                         : n % 4 == 1 ? random.uniform(-10.0, 10.0)
                         : n % 4 == 2 ? random.uniform(-25.0, 10.0)
                                      : static_cast<double>(n % 46) - 23.0;  // exact cases
        printCase("cr.exp10", {x}, [&] { return Results{physics::cr::exp10(x)}; });
    }
    for (long n = 0; n < cases; ++n) {
        const double x = n % 3 == 0 ? random.anyPositive()
                         : n % 3 == 1 ? random.uniform(0.001, 100.0)
                                      : random.uniform(0.5, 2.0);
        printCase("cr.log10", {x}, [&] { return Results{physics::cr::log10(x)}; });
    }
    for (long n = 0; n < cases; ++n) {
        double x, y;
        if (n % 3 == 0) {
            x = random.uniform(0.3, 1.2);  // getPz's (Tk - 0.0065 z) / Tk
            y = kPressureExponent;
        } else if (n % 3 == 1) {
            x = random.uniform(0.0, 2.0);
            y = random.uniform(-40.0, 40.0);
        } else {
            x = random.anyPositive();
            y = random.uniform(-2.0, 2.0);
        }
        printCase("cr.pow", {x, y}, [&] { return Results{physics::cr::pow(x, y)}; });
    }
}

// The double k steps of the spacing of doubles away from x (x > 0).
double stepped(double x, int k) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return Random::fromBits(bits + static_cast<std::uint64_t>(static_cast<std::int64_t>(k)));
}

// Arguments that random ones seldom meet: exact and half-way results, the
// borders of overflow and underflow, arguments next to 1, special values, and
// arguments whose results lie within 2^-15 ulp of a half-way point (found by
// searching near half-way results; they need the accurate path).
void specialPowersAndLogarithms() {
    std::vector<double> exp10Args{0.0, -0.0, kInf, -kInf, kNaN, 0x1p-60, -0x1p-60, 0x1p-1074,
                                  -0x1p-1074, 0.5, -0.5, 1.5, 0x1.343f1e2d484f2p+8,
                                  0x1.194054933f95cp+7, -0x1.4d91d9fce19a2p-2};
    for (int k = -330; k <= 310; ++k)
        exp10Args.push_back(k);
    for (int k = -4; k <= 4; ++k) {
        exp10Args.push_back(stepped(308.25471555991675, k));  // overflow
        exp10Args.push_back(-stepped(307.6526555685888, k));  // least normal
        exp10Args.push_back(-stepped(323.3062153431158, k));  // least subnormal
        exp10Args.push_back(-stepped(323.60724533877976, k)); // half of it
    }
    for (double x : exp10Args)
        printCase("cr.exp10", {x}, [&] { return Results{physics::cr::exp10(x)}; });

    std::vector<double> log10Args{0.0, -0.0, -1.0, kInf, -kInf, kNaN, 0x1p-1074, 0x1.8p-1070,
                                  0x1p-1022, 0x1.fffffffffffffp+1023, 0.1, 1e23,
                                  0x1.ab7cac8f6dba9p+887};
    double power = 1.0;
    for (int k = 0; k <= 22; ++k, power *= 10.0)
        log10Args.push_back(power);  // exact: 10^k for k <= 22
    for (int k = -1074; k <= 1023; k += 7)
        log10Args.push_back(std::ldexp(1.0, k));
    for (int k = 1; k <= 8; ++k) {
        log10Args.push_back(stepped(1.0, k));
        log10Args.push_back(stepped(1.0, -k));
    }
    for (double x : log10Args)
        printCase("cr.log10", {x}, [&] { return Results{physics::cr::log10(x)}; });

    constexpr double kPressureExponent = 9.8066 / 287.0 / 0.0065;
    const std::vector<std::vector<double>> powArgs{
        {1.0, kNaN}, {1.0, kInf}, {1.0, -7.5}, {1.0, 1e300}, {kNaN, 0.0}, {2.5, 0.0},
        {2.0, -1074.0}, {2.0, -1075.0}, {2.0, 1023.0}, {2.0, 1024.0}, {0.5, 3.0},
        {0x1p-1074, 0.5}, {3.0, 33.0}, {3.0, 34.0}, {9.0, 17.0}, {81.0, 8.5}, {49.0, 9.5},
        {17.0, 13.0}, {0x1.cp-213, 5.0}, {0x1.8p-42, 25.0}, {0x1.4p-38, 23.0},
        {10.0, 22.0}, {10.0, 23.0}, {10.0, -0.5}, {100.0, 0.5}, {0.0, -1.0}, {-0.0, -1.0},
        {0.0, 2.0}, {-0.5, -3.0}, {-3.0, 34.0}, {-2.0, 0.5}, {-2.0, 0x1p60}, {kInf, -1.0},
        {kInf, 0.5}, {stepped(1.0, 1), 1e300}, {stepped(1.0, -1), 1e300},
        {0x1.e34db761f619p-2, kPressureExponent}, {0x1.896e1c98ad814p-2, kPressureExponent},
        {0x1.3daee111d745cp+530, -0x1.74c005242e2edp-2}};
    for (const std::vector<double>& a : powArgs)
        printCase("cr.pow", a, [&] { return Results{physics::cr::pow(a[0], a[1])}; });
}

}  // namespace

int main(int argc, char** argv) {
    const long cases = argc > 1 ? std::atol(argv[1]) : 400;
    if (cases <= 0) {
        std::fputs("usage: physics_bits [cases per function, default 400]\n", stderr);
        return 2;
    }
    heatBalanceFunctions(cases);
    surfaceTemperature(cases);
    powersAndLogarithms(cases * 10);
    specialPowersAndLogarithms();
    return std::fflush(stdout) == 0 ? 0 : 1;
}
