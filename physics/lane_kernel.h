// The lane kernel, compiled once for each width in its own translation unit
// (lanes_x2.cpp, lanes_x4.cpp, lanes_x8.cpp) with that width's instruction
// set. Include it after defining TERRAVEL_LANE_COUNT, TERRAVEL_LANE_SEARCH
// and TERRAVEL_LANE_EXP10.
//
// The pass of the search is search_pass.h's balanceAt and stepAfter, the
// scalar search's own templates, run in the number type Lane below. They
// live beside the search for that reason: one pass, one set of constants.
//
// Everything here has internal linkage: the kernel's own functions, and the
// templates of search_pass.h, which it instantiates only with its own lane
// type. It calls no other inline function of another header: a function
// compiled for AVX2 must never be the copy the linker keeps for a processor
// without it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "crmath.h"
#include "heat_balance.h"
#include "lanes.h"
#include "search_pass.h"

#ifndef TERRAVEL_LANE_COUNT
#error "define TERRAVEL_LANE_COUNT before including lane_kernel.h"
#endif

// Vectors wider than the baseline's registers pass between the functions
// below; they all have internal linkage, so no other code sees that ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace physics::lanes {
namespace {

// Each pass of the search is one long chain of dependent operations, so the
// kernel runs TERRAVEL_LANE_GROUPS groups of lanes, each its own chain, and
// the processor works on one while another waits (see search below).
#ifndef TERRAVEL_LANE_GROUPS
#define TERRAVEL_LANE_GROUPS 2
#endif
constexpr int kLanes = TERRAVEL_LANE_COUNT;

typedef double Doubles __attribute__((vector_size(8 * kLanes)));
typedef std::int64_t Masks __attribute__((vector_size(8 * kLanes)));
typedef std::uint64_t Bits __attribute__((vector_size(8 * kLanes)));

#include "exp10_table.inc"

// Bit l set where lane l of m is true (all ones).
inline std::uint32_t bits(Masks m) {
    std::uint32_t set = 0;
#if defined(__AVX__) && TERRAVEL_LANE_COUNT % 4 == 0
    constexpr int kPer = 4;
    __m256d part[kLanes / kPer];
    std::memcpy(part, &m, sizeof m);
    for (int r = 0; r < kLanes / kPer; ++r)
        set |= static_cast<std::uint32_t>(_mm256_movemask_pd(part[r])) << (kPer * r);
#elif defined(__SSE2__)
    constexpr int kPer = 2;
    __m128d part[kLanes / kPer];
    std::memcpy(part, &m, sizeof m);
    for (int r = 0; r < kLanes / kPer; ++r)
        set |= static_cast<std::uint32_t>(_mm_movemask_pd(part[r])) << (kPer * r);
#else
    for (int l = 0; l < kLanes; ++l)
        set |= static_cast<std::uint32_t>(m[l] & 1) << l;
#endif
    return set;
}

constexpr std::uint32_t kAllLanes = kLanes == 32 ? ~0U : (1U << kLanes) - 1;

// The table's pair at j in every lane: 2^(j / 1024) = hi + lo.
inline void tableAt(Bits j, Doubles& hi, Doubles& lo) {
#if defined(__AVX512F__) && TERRAVEL_LANE_COUNT % 8 == 0
    constexpr int kPer = 8;
    __m512i index[kLanes / kPer];
    std::memcpy(index, &j, sizeof j);
    __m512d h[kLanes / kPer], l[kLanes / kPer];
    for (int r = 0; r < kLanes / kPer; ++r) {
        const __m512i twice = _mm512_add_epi64(index[r], index[r]);
        // (The masked form: GCC 12's unmasked one reads an undefined source.)
        h[r] = _mm512_mask_i64gather_pd(_mm512_setzero_pd(), 0xFF, twice, kExp10Table, 8);
        l[r] = _mm512_mask_i64gather_pd(_mm512_setzero_pd(), 0xFF, twice, kExp10Table + 1, 8);
    }
    std::memcpy(&hi, h, sizeof hi);
    std::memcpy(&lo, l, sizeof lo);
#elif defined(__AVX2__) && TERRAVEL_LANE_COUNT % 4 == 0
    constexpr int kPer = 4;
    __m256i index[kLanes / kPer];
    std::memcpy(index, &j, sizeof j);
    __m256d h[kLanes / kPer], l[kLanes / kPer];
    for (int r = 0; r < kLanes / kPer; ++r) {
        const __m256i twice = _mm256_add_epi64(index[r], index[r]);
        h[r] = _mm256_i64gather_pd(kExp10Table, twice, 8);
        l[r] = _mm256_i64gather_pd(kExp10Table + 1, twice, 8);
    }
    std::memcpy(&hi, h, sizeof hi);
    std::memcpy(&lo, l, sizeof lo);
#else
    for (int k = 0; k < kLanes; ++k) {
        hi[k] = kExp10Table[2 * j[k]];
        lo[k] = kExp10Table[2 * j[k] + 1];
    }
#endif
}

// True in the lanes where x is finite: x - x is 0 there and NaN otherwise.
inline Masks finite(Doubles x) { return (x - x) == 0.0; }

// ---------------------------------------------------------------------------
// 10^x, correctly rounded to nearest, in every lane.
//
// x = k log10(2) / 1024 + r with k the nearest integer to x 1024 / log10(2),
// so 10^x = 2^e 2^(j / 1024) 10^r, e = floor(k / 1024), j = k mod 1024,
// |r| <= log10(2) / 2048 (1.47e-4) and 10^r - 1 = q is a Taylor polynomial
// of degree 5 in r. With T = 2^(j / 1024) = Thi + Tlo from the table,
// w = 10^x / 2^e = Thi + lo, lo = Thi q + Tlo, lies in [0.9996, 2.0003).
//
// Error bound of lo against the exact w - Thi, for |x| <= 307 (|k| < 2^20):
//   r:        k Step1 exact (33-bit constant), x - k Step1 exact (Sterbenz),
//             the rounding of k Step2 and of Step1 + Step2 against log10(2)
//             / 1024 below 2^-77, the subtraction's rounding 2^-66.7; times
//             ln(10) w < 4.62: 2^-64.3;
//   q:        ln(10) rounded 2^-64.5, the rounding of the sum at the Taylor
//             coefficient of degree 1 times r 2^-64.7, the last product
//             2^-65, the other roundings and the truncated terms below 2^-76;
//             together 3 2^-64.5, times Thi < 2: 2^-61.9;
//   Thi q:    its rounding, 2^-64; Tlo q left out, 2^-63.5;
//   lo:       the rounding of Thi q + Tlo, 2^-64; Tlo itself below 2^-105.
// Sum below 2^-60.9. kExp10Slack = 2^-60 bounds it with the rounding of
// lo -+ kExp10Slack (2^-64) besides. fl(Thi + fl(lo - slack)) and fl(Thi +
// fl(lo + slack)) enclose the rounding of the exact w (rounding is monotone);
// where the two are equal the result is decided, and multiplying by 2^e is
// exact because the result is a normal double. Other lanes (the two differ,
// about 1 % of arguments, or |x| > 307, or NaN) call tenTo, the correctly
// rounded scalar function, so every lane gives the one correctly rounded
// result. bench/lanes_exp10_check holds this against the scalar function
// on many millions of arguments.
constexpr double kExp10Slack = 0x1p-60;
constexpr double kExp10Domain = 307.0;
constexpr double kShifter = 0x1.8p52;  // adding it rounds to an integer
constexpr std::uint64_t kShifterBits = 0x4338000000000000;

inline Doubles exp10Lanes(Doubles x, TenTo tenTo, std::size_t& undecided) {
    const Doubles shifted = x * kExp10Scale + kShifter;
    const Doubles k = shifted - kShifter;
    const Bits kBits = reinterpret_cast<Bits>(shifted) - kShifterBits;  // k mod 2^64
    const Doubles r = (x - k * kExp10Step1) - k * kExp10Step2;
    const Doubles q =
        r * (kExp10Taylor[0] +
             r * (kExp10Taylor[1] +
                  r * (kExp10Taylor[2] + r * (kExp10Taylor[3] + r * kExp10Taylor[4]))));
    const Bits j = kBits & std::uint64_t{1023};
    Doubles hi, tlo;
    tableAt(j, hi, tlo);
    const Doubles lo = hi * q + tlo;
    const Doubles low = hi + (lo - kExp10Slack);
    const Doubles high = hi + (lo + kExp10Slack);
    // 2^e, e = (k - j) / 1024, built in the exponent field.
    const Bits scaleBits = ((kBits - j) << 42) + (std::uint64_t{1023} << 52);
    Doubles y = (hi + lo) * reinterpret_cast<Doubles>(scaleBits);
    const Masks decided = (low == high) & (x <= kExp10Domain) & (x >= -kExp10Domain);
    if (const std::uint32_t open = ~bits(decided) & kAllLanes) [[unlikely]] {
        for (std::uint32_t m = open; m != 0; m &= m - 1) {
            const int l = __builtin_ctz(m);
            y[l] = tenTo(x[l]);
            ++undecided;
        }
    }
    return y;
}

// ---------------------------------------------------------------------------
// The lanes' number type for search_pass.h: plain IEEE arithmetic lane by
// lane, comparisons giving masks.

// The lanes' 10^x where the fast path cannot decide the rounding: the
// correctly rounded scalar function; for an exponent that is not finite
// (237.3 + Ts is 0, or 7.5 Ts overflows) NaN, which marks the pass as not
// clean where 10^-inf = 0 would hide it (as Traced's lost does).
double tenToInSearch(double x) { return x - x == 0.0 ? cr::exp10(x) : x - x; }

struct Lane {
    Doubles v;
    Lane(Doubles x) : v(x) {}          // NOLINT: implicit by design
    Lane(double x) : v(x - Doubles{}) {}  // NOLINT: x in every lane (x - 0 keeps -0)
};

inline Lane operator+(Lane a, Lane b) { return a.v + b.v; }
inline Lane operator-(Lane a, Lane b) { return a.v - b.v; }
inline Lane operator*(Lane a, Lane b) { return a.v * b.v; }
inline Lane operator/(Lane a, Lane b) { return a.v / b.v; }
inline Lane operator-(Lane a) { return -a.v; }
inline Masks less(Lane a, Lane b) { return a.v < b.v; }
inline Lane select(Masks condition, Lane a, Lane b) { return condition ? a.v : b.v; }

// The search's only power is the saturation pressure's 10^x: base is 10 in
// every lane.
inline Lane power(Lane /*base*/, Lane exponent) {
    std::size_t undecided = 0;  // counted by the checks of exp10Lanes only
    return exp10Lanes(exponent.v, tenToInSearch, undecided);
}

// ---------------------------------------------------------------------------
// The search, one point per lane.

using detail::kTolerance;
constexpr double kMaxPasses = kMaxTsPasses;

struct Lanes {
    Doubles Ts, step, pass;
    Doubles Q, Ta, qa, pa, hFactor, eFactor;
    std::int64_t point[kLanes];  // the job in each lane, -1 for none
};

// What a lane without a point computes; nobody reads its results.
constexpr LaneJob kIdle{0.0, 0.0, 0.0, 1000.0, 0.0, 0.0, 10.0};

inline void load(Lanes& s, int l, const LaneJob& job, std::int64_t point) {
    s.Ts[l] = job.Ts;
    s.step[l] = -20.0;
    s.pass[l] = 1.0;
    s.Q[l] = job.Q;
    s.Ta[l] = job.Ta;
    s.qa[l] = job.qa;
    s.pa[l] = job.pa;
    s.hFactor[l] = job.hFactor;
    s.eFactor[l] = job.eFactor;
    s.point[l] = point;
}

// Where the points come from and where their ends go.
struct Work {
    const LaneJob* jobs;
    LaneEnd* ends;
    std::size_t n;
    std::size_t next;  // the next job to start
    int busy;          // lanes with a point
};

// What search_pass.h's balanceAt reads of a surface, in every lane.
struct LaneSurface {
    Lane Q, Ta, qa, pa, hFactor, eFactor;
    Lane sensibleFactor() const { return hFactor; }
    Lane latentFactor() const { return eFactor; }
};

// A lane takes the next job, or idles.
inline void refill(Lanes& s, int l, Work& w) {
    if (w.next < w.n) {
        load(s, l, w.jobs[w.next], static_cast<std::int64_t>(w.next));
        ++w.next;
        ++w.busy;
    } else {
        load(s, l, kIdle, -1);
    }
}

// One pass of getTs in every lane of s: balanceAt, then the step; a lane
// whose point is done hands it over and takes the next.
inline void pass(Lanes& s, Work& w) {
    const Doubles Ts = s.Ts;
    const LaneSurface surface{s.Q, s.Ta, s.qa, s.pa, s.hFactor, s.eFactor};
    const detail::Balance<Lane> b = detail::balanceAt<Lane>(surface, Ts);
    const detail::Step<Lane> move = detail::stepAfter<Lane>(Ts, s.step, b.R);
    const Doubles R = b.R.v;
    const Doubles step = move.step.v;
    const Doubles moved = move.next.v;
    // A pass is clean when no value on the way was infinite or NaN: a
    // non-finite value at any operation reaches the heading or the next trial
    // temperature (a non-finite exponent through tenToInSearch).
    const Masks clean = finite(move.heading.v) & finite(moved);
    const Masks balanced = (R <= kTolerance) & (R >= -kTolerance);
    const Masks stuck = (moved == Ts) | (s.pass >= kMaxPasses);
    const std::uint32_t stop = bits(~clean | balanced | stuck);
    s.Ts = moved;
    s.step = step;
    s.pass += 1.0;
    if (stop == 0) [[likely]]
        return;
    for (std::uint32_t m = stop; m != 0; m &= m - 1) {
        const int l = __builtin_ctz(m);
        if (s.point[l] >= 0) {
            LaneEnd& end = w.ends[s.point[l]];
            end.clean = clean[l] && balanced[l];
            end.Lu = b.Lu.v[l];
            end.H = b.H.v[l];
            end.lE = b.lE.v[l];
            --w.busy;
        }
        refill(s, l, w);
    }
}

// Each pass is one long chain of dependent operations (three divisions and
// the 10^x among them): with one group the lanes wait on latency; two or
// three groups, each its own chain, keep the processor busy (measured with
// bench/python/row_engine: 8 lanes 365 -> 275 ns a point with two groups).
constexpr int kGroups = TERRAVEL_LANE_GROUPS;

void search(const LaneJob* jobs, LaneEnd* ends, std::size_t n) {
    Work w{jobs, ends, n, 0, 0};
    Lanes groups[kGroups]{};
    for (Lanes& s : groups)
        for (int l = 0; l < kLanes; ++l)
            refill(s, l, w);
    while (w.busy > 0)
        for (Lanes& s : groups)
            pass(s, w);
}

}  // namespace

void TERRAVEL_LANE_SEARCH(const LaneJob* jobs, LaneEnd* ends, std::size_t n) {
    search(jobs, ends, n);
}

std::size_t TERRAVEL_LANE_EXP10(const double* x, double* y, std::size_t n, TenTo tenTo) {
    std::size_t undecided = 0;
    for (std::size_t i = 0; i < n; i += kLanes) {
        Doubles v{};
        for (int l = 0; l < kLanes; ++l)
            v[l] = i + static_cast<std::size_t>(l) < n ? x[i + static_cast<std::size_t>(l)] : 0.0;
        const Doubles w = exp10Lanes(v, tenTo, undecided);
        for (int l = 0; l < kLanes; ++l)
            if (i + static_cast<std::size_t>(l) < n)
                y[i + static_cast<std::size_t>(l)] = w[l];
    }
    return undecided;
}

}  // namespace physics::lanes
