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

void printHardest(const Tally& tally, Fn fn) {
    for (const Hard& h : tally.hardest) {
        if (h.distance > 0.0)
            std::printf("  hardest: %s(%a, %a): 2^%.1f ulp from half-way\n", kNames[fn], h.x, h.y,
                        std::log2(h.distance));
        else
            std::printf("  hardest: %s(%a, %a): exactly half-way\n", kNames[fn], h.x, h.y);
    }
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
        for (const Hard& h : tally.hardest)
            if (sameBits(h.x, x) && sameBits(h.y, y))
                return;  // an argument drawn twice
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
    // Constructed arguments, harder than random ones: x (or y) is the double
    // nearest to the argument that would make the result exactly a half-way
    // point near 1 (1 + (2j+1) 2^-53 or 1 - (2j+1) 2^-54). Near 0 the
    // argument's grid is so fine that these land within about 2^-50 ulp of
    // half-way. And powers whose result is exact, half-way or close to it:
    // x = r^(2^k) for an odd r, y = n / 2^k.
    Tally built[3];
    const long nBuilt = n / 10;
    for (long i = 0; i < nBuilt; ++i) {
        const std::uint64_t j = rng() % (std::uint64_t(1) << (10 + i % 40));
        mpfr_t m, t;
        mpfr_inits2(128, m, t, static_cast<mpfr_ptr>(nullptr));
        mpfr_set_ui(m, 1, MPFR_RNDN);
        if (i % 2)
            mpfr_add_d(m, m, std::ldexp(static_cast<double>(2 * j + 1), -53), MPFR_RNDN);
        else
            mpfr_sub_d(m, m, std::ldexp(static_cast<double>(2 * j + 1), -54), MPFR_RNDN);
        mpfr_log10(t, m, MPFR_RNDN);
        check(built[Exp10], Exp10, mpfr_get_d(t, MPFR_RNDN), 0.0);  // 10^x near M
        const double x = uniform(0.0, 2.0) + 0x1p-60;
        mpfr_log(t, m, MPFR_RNDN);
        mpfr_div_d(t, t, std::log(x), MPFR_RNDN);
        check(built[Pow], Pow, x, mpfr_get_d(t, MPFR_RNDN));  // x^y near M
        mpfr_clears(m, t, static_cast<mpfr_ptr>(nullptr));

        const int k = static_cast<int>(rng() % 6);
        const double rootMax = std::exp2(52.0 / static_cast<double>(1 << k));
        const double r = 2.0 * std::floor(uniform(1.0, (rootMax - 1.0) / 2.0)) + 1.0;
        double xr = r;
        for (int q = 0; q < k; ++q)
            xr *= xr;  // exact: r^(2^k) < 2^53
        const double nMax = 56.0 / std::log2(r) * static_cast<double>(1 << k);
        const double nn = std::floor(uniform(1.0, nMax + 1.0));
        const double scale = std::ldexp(1.0, static_cast<int>(rng() % 64) - 32);
        check(built[Pow], Pow, xr * scale, nn / static_cast<double>(1 << k));
    }
    // log10 just beside the exact results: 10^k, k = 0..22, and its neighbours.
    for (int k = 0; k <= 22; ++k) {
        double p10 = 1.0;
        for (int q = 0; q < k; ++q)
            p10 *= 10.0;
        double x = p10;
        for (int q = 0; q < 64; ++q)
            x = std::nextafter(x, 0.0);
        for (int q = 0; q < 129; ++q, x = std::nextafter(x, 1e300))
            check(built[Log10], Log10, x, 0.0);
    }
    for (int f = 0; f < 3; ++f) {
        const Tally& t = built[f];
        std::printf("constructed %s: %ld checked, %ld differ from MPFR, %ld within 2^-14 ulp of a half-way point\n",
                    kNames[f], t.checked, t.differing, t.nearBoundary);
        printHardest(t, static_cast<Fn>(f));
    }

    long total = 0, differing = 0;
    for (int f = 0; f < 3; ++f) {
        total += built[f].checked;
        differing += built[f].differing;
    }
    for (int f = 0; f < 3; ++f) {
        const Tally& t = tallies[f];
        std::printf("%s: %ld checked, %ld differ from MPFR, %ld within 2^-14 ulp of a half-way point\n",
                    kNames[f], t.checked, t.differing, t.nearBoundary);
        printHardest(t, static_cast<Fn>(f));
        total += t.checked;
        differing += t.differing;
    }
    std::printf("total: %ld checked (random and constructed), %ld differ\n", total, differing);
    return differing == 0 ? 0 : 1;
}
