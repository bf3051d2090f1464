// Long check of physics::cr::exp10, log10 and pow against MPFR: millions of
// random arguments per function, every result compared bit for bit with
// MPFR's correctly rounded one (binary64 range and subnormals emulated), and
// the arguments whose exact result lies nearest to a rounding boundary
// (half-way between two doubles) listed with their distance in ulps.
//
// Built twice: crmath_check with the module as it is, and
// crmath_check_accurate with the fast path switched off, so that the
// accurate path alone answers every argument.
//
//   crmath_check [arguments per function, default 2000000] [seed]
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "crmath.h"

namespace {

enum Fn { Exp10, Log10, Pow };
const char* const kNames[] = {"exp10", "log10", "pow"};

struct Hard {
    double x, y;
    double distance;  // |fraction of an ulp - 1/2| of the exact result
};

struct Tally {
    long checked = 0;
    long differing = 0;
    long nearBoundary = 0;  // within 2^-14 ulp of a half-way point
    std::vector<Hard> hardest;
};

std::uint64_t bitsOf(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

bool sameBits(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || bitsOf(a) == bitsOf(b);
}

int evaluate(Fn fn, mpfr_t r, double x, double y) {
    mpfr_t a, b;
    mpfr_init2(a, 53);
    mpfr_init2(b, 53);
    mpfr_set_d(a, x, MPFR_RNDN);
    mpfr_set_d(b, y, MPFR_RNDN);
    int t = 0;
    switch (fn) {
    case Exp10: t = mpfr_exp10(r, a, MPFR_RNDN); break;
    case Log10: t = mpfr_log10(r, a, MPFR_RNDN); break;
    case Pow: t = mpfr_pow(r, a, b, MPFR_RNDN); break;
    }
    mpfr_clears(a, b, static_cast<mpfr_ptr>(nullptr));
    return t;
}

// The correctly rounded binary64 result.
double reference(Fn fn, double x, double y) {
    mpfr_t r;
    mpfr_init2(r, 53);
    const int t = evaluate(fn, r, x, y);
    mpfr_subnormalize(r, t, MPFR_RNDN);
    const double d = mpfr_get_d(r, MPFR_RNDN);
    mpfr_clear(r);
    return d;
}

// Distance of the exact result from the nearest half-way point, in ulps of
// a normal result (0.5 for a result that is a double; -1 when not normal).
double boundaryDistance(Fn fn, double x, double y) {
    mpfr_t r;
    mpfr_init2(r, 256);
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
    evaluate(fn, r, x, y);
    double result = -1.0;
    if (mpfr_number_p(r) && !mpfr_zero_p(r)) {
        const long e = mpfr_get_exp(r);  // r = 0.1xxx * 2^e
        if (e - 1 >= -1022 && e - 1 <= 1023) {
            mpfr_abs(r, r, MPFR_RNDN);
            mpfr_mul_2si(r, r, 53 - e, MPFR_RNDN);  // mantissa as an integer + fraction
            mpfr_frac(r, r, MPFR_RNDN);
            mpfr_sub_d(r, r, 0.5, MPFR_RNDN);
            result = std::fabs(mpfr_get_d(r, MPFR_RNDN));
        }
    }
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_clear(r);
    return result;
}

double call(Fn fn, double x, double y) {
    switch (fn) {
    case Exp10: return physics::cr::exp10(x);
    case Log10: return physics::cr::log10(x);
    case Pow: return physics::cr::pow(x, y);
    }
    return 0.0;
}

void check(Tally& tally, Fn fn, double x, double y) {
    const double got = call(fn, x, y);
    const double want = reference(fn, x, y);
    ++tally.checked;
    if (!sameBits(got, want)) {
        if (++tally.differing <= 10)
            std::printf("DIFFERS %s(%a, %a) = %a, MPFR %a\n", kNames[fn], x, y, got, want);
    }
    const double d = boundaryDistance(fn, x, y);
    if (d >= 0.0 && d < 0x1p-14) {
        ++tally.nearBoundary;
        tally.hardest.push_back({x, y, d});
        std::sort(tally.hardest.begin(), tally.hardest.end(),
                  [](const Hard& a, const Hard& b) { return a.distance < b.distance; });
        if (tally.hardest.size() > 5)
            tally.hardest.pop_back();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const long n = argc > 1 ? std::atol(argv[1]) : 2000000;
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20261211;
    mpfr_set_emin(-1073);  // binary64: subnormals down to 2^-1074
    mpfr_set_emax(1024);
    std::mt19937_64 rng(seed);
    auto uniform = [&](double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(rng() >> 11) * 0x1p-53;
    };
    auto anyPositive = [&] {  // every positive finite double equally likely by bits
        const std::uint64_t b = rng() % 0x7ff0000000000000ull + 1;
        double x;
        std::memcpy(&x, &b, sizeof x);
        return x;
    };
    const double pz = 9.8066 / 287.0 / 0.0065;
    Tally tallies[3];
    for (long i = 0; i < n; ++i) {
        switch (i % 4) {  // exp10: whole range, the module's range, borders, tiny
        case 0: check(tallies[Exp10], Exp10, uniform(-330.0, 310.0), 0.0); break;
        case 1: check(tallies[Exp10], Exp10, uniform(-10.0, 10.0), 0.0); break;
        case 2: {
            const double border = (i / 4) % 2 ? 308.25 : -323.6;
            check(tallies[Exp10], Exp10, border + uniform(-0.02, 0.02), 0.0);
            break;
        }
        default: check(tallies[Exp10], Exp10, std::ldexp(uniform(-1.0, 1.0), -int(rng() % 60)), 0.0);
        }
        switch (i % 3) {  // log10: all positive doubles, the module's range, near 1
        case 0: check(tallies[Log10], Log10, anyPositive(), 0.0); break;
        case 1: check(tallies[Log10], Log10, uniform(0.001, 100.0), 0.0); break;
        default: check(tallies[Log10], Log10, 1.0 + std::ldexp(uniform(-1.0, 1.0), -int(rng() % 50)), 0.0);
        }
        switch (i % 3) {  // pow: the pressure exponent, general y, wide x and y
        case 0: check(tallies[Pow], Pow, uniform(0.0, 2.0), pz); break;
        case 1: {
            const double x = uniform(0.0, 2.0);
            check(tallies[Pow], Pow, x, uniform(-60.0, 60.0));
            break;
        }
        default: {
            const double x = anyPositive();
            check(tallies[Pow], Pow, x, uniform(-1.0, 1.0) * 700.0 / std::fabs(std::log2(x) + 1e-300));
        }
        }
    }
    long total = 0, differing = 0;
    for (int f = 0; f < 3; ++f) {
        const Tally& t = tallies[f];
        std::printf("%s: %ld checked, %ld differ from MPFR, %ld within 2^-14 ulp of a half-way point\n",
                    kNames[f], t.checked, t.differing, t.nearBoundary);
        for (const Hard& h : t.hardest)
            std::printf("  hardest: %s(%a, %a): 2^%.1f ulp from half-way\n", kNames[f], h.x,
                        h.y, std::log2(h.distance));
        total += t.checked;
        differing += t.differing;
    }
    std::printf("total: %ld checked, %ld differ\n", total, differing);
    return differing == 0 ? 0 : 1;
}
