// Timings of the formula module: one surface temperature solve with the
// calculator's default inputs (the work of one "calculate"), the same solve
// in plain unchecked doubles as a reference for the cost of the fault
// checks, and the saturation vapour pressure that every pass of the solve
// calls; and the module's own correctly rounded 10^x, log10 x and x^y
// against the C library's, over 1024 arguments of the ranges the formulas use.
//
//   cmake --preset release && cmake --build --preset release --target bench_physics
//   build/release/bench/bench_physics
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "crmath.h"
#include "heat_balance.h"
#include "search.h"

namespace {

using Solve = double (*)(double, double, double, double, double, double, double, double&,
                         double&, double&);

// Ta 15 deg C, rh 60 %, u 2 m/s, pa 1033.2 hPa, ch 0.001, beta 0.2,
// Q = 300 - 30 + 300 - 50 W/m2: 20 passes, 28.03466796875 deg C.
void solveDefaultInputs(benchmark::State& state, Solve solve) {
    const double Q = 520.0;
    const double u = 2.0;
    const double Ta = 15.0;
    const double pa = 1033.2;
    const double qa = physics::getQ(physics::getErh(0.6, Ta), pa);
    const double ch = 0.001;
    const double beta = 0.2;
    double Lu = 0.0, H = 0.0, lE = 0.0;
    if (solve(Q, u, Ta, qa, pa, ch, beta, Lu, H, lE) != 28.03466796875) {
        state.SkipWithError("the solve does not end at 28.03466796875 deg C");
        return;
    }
    for (auto _ : state) {
        const double Ts = solve(Q, u, Ta, qa, pa, ch, beta, Lu, H, lE);
        benchmark::DoNotOptimize(Ts);
        benchmark::DoNotOptimize(Lu);
        benchmark::DoNotOptimize(H);
        benchmark::DoNotOptimize(lE);
    }
}

void BM_getTs_defaultInputs(benchmark::State& state) {
    solveDefaultInputs(state, [](double Q, double u, double Ta, double qa, double pa,
                                 double ch, double beta, double& Lu, double& H, double& lE) {
        return physics::getTs(Q, u, Ta, qa, pa, ch, beta, Lu, H, lE);
    });
}
BENCHMARK(BM_getTs_defaultInputs);

// Reference only, not the program's code: the same search with the same
// arithmetic in plain doubles, no fault checked. getTs should stay within
// 1.3 x this figure.
void BM_getTs_defaultInputs_plainReference(benchmark::State& state) {
    solveDefaultInputs(state, physics::search::getTsReference);
}
BENCHMARK(BM_getTs_defaultInputs_plainReference);

void BM_getEs(benchmark::State& state) {
    double T = 15.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(T);
        const double es = physics::getEs(T);
        benchmark::DoNotOptimize(es);
    }
}
BENCHMARK(BM_getEs);

// 1024 arguments spread evenly over [lo, hi) in a scrambled order.
std::array<double, 1024> arguments(double lo, double hi) {
    std::array<double, 1024> a{};
    for (std::uint32_t i = 0; i < a.size(); ++i) {
        const std::uint32_t j = (i * 617u) % 1024u;
        a[i] = lo + (hi - lo) * (static_cast<double>(j) + 0.5) / 1024.0;
    }
    return a;
}

template <class F>
void overArguments(benchmark::State& state, const std::array<double, 1024>& a, F f) {
    std::size_t i = 0;
    for (auto _ : state) {
        // A const argument: DoNotOptimize of a mutable double lets GCC read
        // a stack slot that was never written (benchmark 1.7 with "+m,r").
        const double x = a[i++ & 1023];
        benchmark::DoNotOptimize(x);
        const double r = f(x);
        benchmark::DoNotOptimize(r);
    }
}

// 10^x over the Tetens exponents of -50..60 deg C (about -9 .. 2.4).
const std::array<double, 1024> kExponents = arguments(-9.0, 2.5);
// log10 over vapour pressure ratios e / 6.11 of the dew point (0.01 .. 35).
const std::array<double, 1024> kRatios = arguments(0.01, 35.0);
// x^y over the pressure ratios of getPz with its exponent.
const std::array<double, 1024> kPressureRatios = arguments(0.6, 1.1);
constexpr double kPzExponent = 9.8066 / 287.0 / 0.0065;

void BM_exp10_own(benchmark::State& state) {
    overArguments(state, kExponents, [](double x) { return physics::cr::exp10(x); });
}
BENCHMARK(BM_exp10_own);
void BM_exp10_libcPow10(benchmark::State& state) {
    overArguments(state, kExponents, [](double x) { return std::pow(10.0, x); });
}
BENCHMARK(BM_exp10_libcPow10);
void BM_log10_own(benchmark::State& state) {
    overArguments(state, kRatios, [](double x) { return physics::cr::log10(x); });
}
BENCHMARK(BM_log10_own);
void BM_log10_libc(benchmark::State& state) {
    overArguments(state, kRatios, [](double x) { return std::log10(x); });
}
BENCHMARK(BM_log10_libc);
void BM_pow_own(benchmark::State& state) {
    overArguments(state, kPressureRatios,
                  [](double x) { return physics::cr::pow(x, kPzExponent); });
}
BENCHMARK(BM_pow_own);
void BM_pow_libc(benchmark::State& state) {
    overArguments(state, kPressureRatios, [](double x) { return std::pow(x, kPzExponent); });
}
BENCHMARK(BM_pow_libc);

}  // namespace
