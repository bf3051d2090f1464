// Correctly rounded 10^x, x^y and log10 x (see crmath.h).
//
// Each function follows Ziv's strategy. A fast path evaluates the result in
// double-double arithmetic (a value hi + lo) with a relative error bound
// stated below, and a rounding test decides whether every value within that
// bound rounds to the same double. When it does not (about one argument in
// 20,000), an accurate path recomputes the result in fixed point with 320
// fraction bits (32-bit limbs, 64-bit products) to a relative error below
// 2^-200, and rounds that. The hardest binary64 cases found by the published
// exhaustive searches for exp, log and their base-10 forms are decided with
// roughly 120 to 130 correct bits, far fewer than 200. For x^y no
// exhaustive search exists; the usual probabilistic estimate (2^-147 per
// argument, 2^128 argument pairs) expects about 2^-19 arguments whose
// result lies within 2^-200 of a half-way point without being one. Results
// that are themselves doubles or lie exactly half-way between
// two (10^23, 3^34, 2^-1075, ...) are detected explicitly before the
// accurate path, so it never has to decide a tie.
//
// Only +, -, *, / and sqrt of doubles (round to nearest, no contraction),
// integer operations and the generated constant tables are used, so the
// results are the same bits on every conforming platform.
#include "crmath.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace physics::cr {
namespace {

#include "crmath_tables.inc"

using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i64 = std::int64_t;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline u64 bitsOf(double x) {
    u64 b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
inline double fromBits(u64 b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

constexpr u64 kFractionBits = (u64(1) << 52) - 1;

// A finite x as |x| = significand 2^exponent, the significand an integer
// (53 bits with the hidden one for a normal x, fewer for a subnormal).
struct Decoded {
    u64 significand;
    int exponent;
    bool negative;
};
inline Decoded decode(double x) {
    const u64 u = bitsOf(x);
    const int biased = static_cast<int>((u >> 52) & 0x7FF);
    u64 m = u & kFractionBits;
    if (biased != 0)
        m |= u64(1) << 52;
    return {m, (biased == 0 ? 1 : biased) - 1075, (u >> 63) != 0};
}

// A positive finite x as m 2^exponent with 1 <= m < 2, subnormals
// normalised: the exponent and the 52 fraction bits of m.
struct Normalized {
    u64 fraction;
    int exponent;
};
inline Normalized normalize(double x) {
    const Decoded d = decode(x);
    const int shift = std::countl_zero(d.significand) - 11;
    return {(d.significand << shift) & kFractionBits, d.exponent + 52 - shift};
}

// 2^k for a normal power, -1022 <= k <= 1023.
inline double pow2(int k) { return fromBits(u64(k + 1023) << 52); }

// ---------------------------------------------------------------------------
// Double-double building blocks (exact error-free transformations).
struct DD {
    double hi, lo;
};

// a + b = s + e exactly, provided |a| >= |b| or a == 0.
inline DD fastTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a + b = s + e exactly, any order.
inline DD twoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// Veltkamp's split: a = hi + lo with 26 and 27 significant bits.
inline DD split(double a) {
    const double t = 134217729.0 * a;  // 2^27 + 1
    const double hi = t - (t - a);
    return {hi, a - hi};
}

// a * b = p + e exactly (Dekker), without a fused multiply-add.
inline DD twoProd(double a, double b) {
    const double p = a * b;
    const DD as = split(a);
    const DD bs = split(b);
    return {p, ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo};
}

// True when every value within err of hi + lo rounds to hi (the pair is
// normalised: hi is hi + lo rounded). Rounding is monotonic, so the two ends
// of the interval decide. err carries a margin over the bound it stands for,
// which also covers the rounding of lo +- err.
inline bool roundsTo(double hi, double lo, double err) {
#ifdef TERRAVEL_CRMATH_ACCURATE_ONLY  // the long check's build of the accurate path
    (void)hi, (void)lo, (void)err;
    return false;
#else
    return hi + (lo + err) == hi + (lo - err);
#endif
}

// ---------------------------------------------------------------------------
// exp(s) for s = sh + sl, |sh| < 746, |sl| < 2^-40: returns (h, l) in
// [0.998, 2) and K with exp(s) = (h + l) 2^K (1 + e), |e| < 2^-69.4.
//
// s = k ln2/256 + r, k integer, |r| <= ln2/512 < 2^-9.5 (the three-part
// ln2/256 makes k * hi and k * mid exact and r exact up to 2^-95).
// exp(r) = 1 + r + r^2 P(r), P of degree 4: truncation < 2^-78.8; r^2 P in
// double: |r^2 P| < 2^-20 with three roundings, < 2^-71.4; the low part of r
// < 2^-74; the sums of the low parts < 2^-71 together; the table < 2^-106.
// Sum < 2^-69.4.
struct Scaled {
    double h, l;
    int K;
};

inline Scaled expCore(double sh, double sl) {
    constexpr double kShifter = 0x1.8p52;
    const double kd = (sh * k256ByLn2 + kShifter) - kShifter;
    const i64 k = static_cast<i64>(kd);
    const double a = sh - kd * kLn2By256Hi;  // exact
    const double b = kd * kLn2By256Mid;      // exact
    const DD r = twoSum(a, -b);
    const double rh = r.hi;
    // rl is not normalised against rh (sl alone may reach 2^-40): exp(rh + rl)
    // = exp(rh) (1 + rl) + O(rl^2) and exp(rh) ~ 1 + rh + rh^2/2 to within
    // rh^3/6, so rl is multiplied by 1 + rh + rh^2/2: < 2^-74 left out.
    const double rl = r.lo + (sl - kd * kLn2By256Lo);
    const double r2 = rh * rh;
    const double p = (kInvFact2 + rh * kInvFact3) +
                     r2 * ((kInvFact4 + rh * kInvFact5) + r2 * kInvFact6);  // Estrin
    const double q = r2 * p;
    const DD e = fastTwoSum(1.0, rh);
    const double elo = e.lo + (rl * (1.0 + (rh + 0.5 * r2)) + q);
    const int i = static_cast<int>(k & 255);
    const Exp2Entry& t = kExp2Table[i];
    const double p0 = t.hi * e.hi;  // Dekker's product, t.hi split beforehand
    const DD es = split(e.hi);
    const double p1 =
        ((t.hiHead * es.hi - p0) + t.hiHead * es.lo + t.hiTail * es.hi) + t.hiTail * es.lo;
    const DD res = fastTwoSum(p0, p1 + (t.hi * elo + t.lo * e.hi));
    return {res.hi, res.lo, static_cast<int>(k >> 8)};
}

// ln x for a positive finite x as hi + lo, relative error < 2^-69.3.
//
// x = 2^e m, m in [1, 2), i = round((m - 1) 256), c_i ~ 1/m with 12 bits:
// r = m c_i - 1 is exact as rh + rl (m is cut into 41 + 12 bits, so both
// products are exact), |r| < 2^-8.8, and ln x = e ln2 - ln c_i + ln(1 + r).
// ln(1 + r) = r - r^2/2 + r^3 P(r), P of degree 5: truncation < 2^-82 r;
// r^2 exact (Dekker); r^3 P in double with four roundings: < r^3 2^-51.6.
// Near 1 (e = 0, c = 1, |r| < 2^-9) that is < 2^-69.6 of the result;
// elsewhere |ln x| > 2^-9 and the error < 2^-79.5 absolute, < 2^-70.5
// relative. The other terms add < 2^-85 absolute. The last bucket (m near
// 2) takes c = 1/2 and e + 1, so that x just below 1 also has c = 1.
inline DD logCore(double x) {
    const Normalized n = normalize(x);
    int e = n.exponent;
    const u64 mbits = n.fraction;
    const int i = static_cast<int>((mbits + (u64(1) << 43)) >> 44);  // 0..256
    e += i >> 8;
    const double m = fromBits(mbits | (u64(1023) << 52));
    const double mhi = fromBits(bitsOf(m) & ~u64(0xFFF));
    const double mlo = m - mhi;  // exact
    const LogEntry& t = kLogTable[i];
    const DD r = twoSum(mhi * t.c - 1.0, mlo * t.c);  // exact
    const double rh = r.hi;
    const DD r2 = twoProd(rh, rh);
    const double p =
        kLogC3 + rh * (kLogC4 + rh * (kLogC5 + rh * (kLogC6 + rh * (kLogC7 + rh * kLogC8))));
    const double q = (r2.hi * rh) * p;
    const DD a = fastTwoSum(rh, -0.5 * r2.hi);
    const double alo = a.lo + ((r.lo - r.lo * rh) + (q - 0.5 * r2.lo));
    const double ed = static_cast<double>(e);
    const DD b = twoSum(ed * kLn2Hi42, t.hi);  // ed * kLn2Hi42 exact
    const DD c = twoSum(b.hi, a.hi);
    const double lo = c.lo + (b.lo + (alo + (ed * kLn2Lo42 + t.lo)));
    return fastTwoSum(c.hi, lo);
}

// ---------------------------------------------------------------------------
// Accurate path: signed fixed point, 2 integer and 10 fraction limbs of 32
// bits (least significant first), |value| < 2^64. Every operation truncates
// below 2^-320.
constexpr int kLimbs = 12;
constexpr int kFrac = 10;

struct Big {
    u32 w[kLimbs] = {};
    bool neg = false;
};

Big fromLimbs(const u32 (&limbs)[kLimbs]) {
    Big r;
    for (int j = 0; j < kLimbs; ++j)
        r.w[j] = limbs[j];
    return r;
}

bool isZero(const Big& a) {
    for (u32 x : a.w)
        if (x != 0)
            return false;
    return true;
}

int cmpMag(const Big& a, const Big& b) {
    for (int j = kLimbs - 1; j >= 0; --j)
        if (a.w[j] != b.w[j])
            return a.w[j] < b.w[j] ? -1 : 1;
    return 0;
}

void addMag(Big& r, const Big& a, const Big& b) {
    u64 c = 0;
    for (int j = 0; j < kLimbs; ++j) {
        c += u64(a.w[j]) + b.w[j];
        r.w[j] = static_cast<u32>(c);
        c >>= 32;
    }
}

void subMag(Big& r, const Big& a, const Big& b) {  // |a| >= |b|
    u64 borrow = 0;
    for (int j = 0; j < kLimbs; ++j) {
        const u64 d = u64(a.w[j]) - b.w[j] - borrow;
        r.w[j] = static_cast<u32>(d);
        borrow = d >> 63;
    }
}

Big add(const Big& a, const Big& b) {
    Big r;
    if (a.neg == b.neg) {
        addMag(r, a, b);
        r.neg = a.neg;
    } else if (cmpMag(a, b) >= 0) {
        subMag(r, a, b);
        r.neg = a.neg;
    } else {
        subMag(r, b, a);
        r.neg = b.neg;
    }
    if (isZero(r))
        r.neg = false;
    return r;
}

Big negate(Big a) {
    a.neg = !a.neg && !isZero(a);
    return a;
}

Big sub(const Big& a, const Big& b) { return add(a, negate(b)); }

Big mul(const Big& a, const Big& b) {
    u32 p[2 * kLimbs] = {};
    for (int i = 0; i < kLimbs; ++i) {
        if (a.w[i] == 0)
            continue;
        u64 c = 0;
        for (int j = 0; j < kLimbs; ++j) {
            c += u64(a.w[i]) * b.w[j] + p[i + j];
            p[i + j] = static_cast<u32>(c);
            c >>= 32;
        }
        p[i + kLimbs] = static_cast<u32>(c);
    }
    Big r;
    for (int j = 0; j < kLimbs; ++j)
        r.w[j] = p[j + kFrac];
    r.neg = (a.neg != b.neg) && !isZero(r);
    return r;
}

Big mulSmall(Big a, u32 m) {
    u64 c = 0;
    for (int j = 0; j < kLimbs; ++j) {
        c += u64(a.w[j]) * m;
        a.w[j] = static_cast<u32>(c);
        c >>= 32;
    }
    return a;
}

void divSmall(Big& a, u32 d) {
    u64 rem = 0;
    for (int j = kLimbs - 1; j >= 0; --j) {
        const u64 cur = (rem << 32) | a.w[j];
        a.w[j] = static_cast<u32>(cur / d);
        rem = cur % d;
    }
}

void shiftRight(Big& a, int n) {  // 0 < n < 32
    for (int j = 0; j < kLimbs; ++j) {
        const u32 next = j + 1 < kLimbs ? a.w[j + 1] : 0;
        a.w[j] = (a.w[j] >> n) | (next << (32 - n));
    }
}

// The integer v 2^shift placed into the fixed point, bits below 2^-320 cut.
Big fromScaled(u64 v, int shift) {
    Big r;
    int pos = shift + 32 * kFrac;  // bit index of v's lowest bit
    if (pos < 0) {
        if (pos <= -64)
            return r;
        v >>= -pos;
        pos = 0;
    }
    const int limb = pos / 32;
    const int off = pos % 32;
    const u64 lowPart = v << off;
    const u64 highPart = off == 0 ? 0 : v >> (64 - off);
    if (limb < kLimbs)
        r.w[limb] = static_cast<u32>(lowPart);
    if (limb + 1 < kLimbs)
        r.w[limb + 1] = static_cast<u32>(lowPart >> 32);
    if (limb + 2 < kLimbs)
        r.w[limb + 2] = static_cast<u32>(highPart);
    return r;
}

// A double with |x| < 2^63, exactly up to the bits below 2^-320.
Big fromDouble(double x) {
    const Decoded d = decode(x);
    Big r = fromScaled(d.significand, d.exponent);
    r.neg = d.negative && !isZero(r);
    return r;
}

// A rough double of a: its top 96 bits.
double approx(const Big& a) {
    double v = 0.0;
    for (int j = kLimbs - 1; j >= kLimbs - 4; --j)
        v = v * 0x1p32 + static_cast<double>(a.w[j]);
    v *= 0x1p-64;  // the top limb has weight 2^32
    return a.neg ? -v : v;
}

int bitAt(const Big& a, int idx) {
    if (idx < 0)
        return 0;
    return static_cast<int>((a.w[idx / 32] >> (idx % 32)) & 1u);
}

bool anyBelow(const Big& a, int idx) {  // any bit with index < idx
    for (int j = 0; j < kLimbs && 32 * j < idx; ++j) {
        const int n = idx - 32 * j;
        const u32 mask = n >= 32 ? ~u32(0) : ((u32(1) << n) - 1);
        if (a.w[j] & mask)
            return true;
    }
    return false;
}

// |a| 2^K rounded to nearest (ties to even), overflow to +inf, subnormals and
// underflow to 0 rounded once.
double toDouble(const Big& a, int K) {
    int top = kLimbs - 1;
    while (top >= 0 && a.w[top] == 0)
        --top;
    if (top < 0)
        return 0.0;
    const int msb = 32 * top + (31 - std::countl_zero(a.w[top]));
    const int E = msb - 32 * kFrac + K;  // |a| 2^K in [2^E, 2^(E+1))
    if (E > 1023)
        return kInf;
    const int prec = E >= -1022 ? 53 : 53 - (-1022 - E);
    if (prec < 0)
        return 0.0;
    const int low = msb - prec + 1;  // index of the last bit kept
    u64 M = 0;
    for (int idx = msb; idx >= low; --idx)
        M = (M << 1) | static_cast<u64>(bitAt(a, idx));
    const bool half = bitAt(a, low - 1) != 0;
    if (half && (anyBelow(a, low - 1) || (M & 1)))
        ++M;
    const int s = E - prec + 1;  // >= -1074
    const double scale = s >= -1022 ? pow2(s) : fromBits(u64(1) << (s + 1074));
    return static_cast<double>(M) * scale;  // exact, or +inf past the top
}

// exp(z) = E 2^k with E in [1, 2), |z| < 750.
Big expBig(const Big& z, int& k) {
    const Big ln2 = fromLimbs(kBigLn2);
    double kd = approx(z) * 1.4426950408889634;
    i64 ki = static_cast<i64>(kd);
    if (static_cast<double>(ki) > kd)
        --ki;
    Big r = sub(z, [&] {
        Big t = mulSmall(ln2, static_cast<u32>(ki < 0 ? -ki : ki));
        t.neg = ki < 0 && !isZero(t);
        return t;
    }());
    while (r.neg) {
        r = add(r, ln2);
        --ki;
    }
    while (cmpMag(r, ln2) >= 0) {
        r = sub(r, ln2);
        ++ki;
    }
    // r in [0, ln2): exp(r) = exp(r/256)^256, the series of exp(r/256)
    // summed until its terms vanish (about 30 terms).
    shiftRight(r, 8);
    Big sum = fromScaled(1, 0);
    Big term = sum;
    for (u32 n = 1; n < 80; ++n) {
        term = mul(term, r);
        divSmall(term, n);
        if (isZero(term))
            break;
        sum = add(sum, term);
    }
    for (int j = 0; j < 8; ++j)
        sum = mul(sum, sum);
    k = static_cast<int>(ki);
    return sum;
}

// ln x for a positive finite x, absolute error < 2^-280: two Newton steps
// y <- y + m exp(-y) - 1 from the fast logarithm of the mantissa m.
Big lnBig(double x) {
    const Normalized n = normalize(x);
    const int e = n.exponent;
    const double m = fromBits(n.fraction | (u64(1023) << 52));
    const DD y0 = logCore(m);
    Big y = add(fromDouble(y0.hi), fromDouble(y0.lo));
    const Big bm = fromDouble(m);
    const Big one = fromScaled(1, 0);
    for (int step = 0; step < 2; ++step) {
        int k = 0;
        Big t = mul(bm, expBig(negate(y), k));
        for (; k < 0; ++k)
            shiftRight(t, 1);
        y = sub(add(y, t), one);
    }
    Big el = mulSmall(fromLimbs(kBigLn2), static_cast<u32>(e < 0 ? -e : e));
    el.neg = e < 0 && !isZero(el);
    return add(y, el);
}

double signedDouble(const Big& a, int K) {
    const double v = toDouble(a, K);
    return a.neg ? -v : v;
}

// ---------------------------------------------------------------------------
// Exact and half-way results of x^y, x > 0 finite, y finite and not 0,
// x != 1. x = mx 2^ex with mx odd. x^y is a dyadic number only if
// - mx = 1 and ex y is an integer: x^y = 2^(ex y);
// - mx >= 3, y = n / 2^k > 0 (n odd or k = 0) and mx^(1/2^k) an integer:
//   then x^y = root^n 2^(ex y); it is a double or a midpoint only if
//   root^n has at most 54 bits (so y < 34.1 and k <= 5).
// Every other x^y is irrational or has too many bits to be half-way.
bool powExact(double x, double y, double& result) {
    const Decoded dx = decode(x);
    u64 mx = dx.significand;
    int ex = dx.exponent;
    const int tzx = std::countr_zero(mx);
    mx >>= tzx;
    ex += tzx;

    const Decoded dy = decode(y);
    u64 my = dy.significand;
    int ey = dy.exponent;
    const int tzy = std::countr_zero(my);
    my >>= tzy;
    ey += tzy;  // |y| = my 2^ey, my odd

    if (mx == 1) {
        // 2^(ex y), ex != 0, |ex| < 1100.
        i64 T;
        if (ey >= 0) {
            if (std::fabs(y) > 4096.0) {
                result = (ex > 0) == (y > 0) ? kInf : 0.0;
                return true;
            }
            T = static_cast<i64>(ex) * static_cast<i64>(y);
        } else {
            if (-ey > 11)
                return false;
            const i64 d = i64(1) << -ey;
            if (ex % d != 0)
                return false;
            if (std::fabs(y) > 4096.0) {
                result = (ex > 0) == (y > 0) ? kInf : 0.0;
                return true;
            }
            T = (ex / d) * static_cast<i64>(my) * (y < 0 ? -1 : 1);
        }
        if (T > 1023)
            result = kInf;
        else if (T < -1074)  // 2^-1075 is half-way to 0 and goes to 0 (even)
            result = 0.0;
        else
            result = T >= -1022 ? pow2(static_cast<int>(T))
                                : fromBits(u64(1) << (T + 1074));
        return true;
    }
    if (y < 0.0 || y > 34.1)
        return false;
    const int k = ey < 0 ? -ey : 0;
    if (k > 5)
        return false;
    u64 root = mx;
    for (int j = 0; j < k; ++j) {
        u64 s = static_cast<u64>(std::sqrt(static_cast<double>(root)));  // root < 2^53
        while (s * s > root)
            --s;
        while ((s + 1) * (s + 1) <= root)
            ++s;
        if (s * s != root)
            return false;
        root = s;
    }
    const u64 n = ey < 0 ? my : my << ey;
    u64 P = 1;
    for (u64 j = 0; j < n; ++j) {
        if (P > (u64(1) << 54) / root)
            return false;
        P *= root;
    }
    const i64 en = static_cast<i64>(ex) * static_cast<i64>(n);
    if (en % (i64(1) << k) != 0)
        return false;
    const i64 T = en / (i64(1) << k);
    if (T > 1100) {
        result = kInf;
        return true;
    }
    if (T < -1200) {
        result = 0.0;
        return true;
    }
    result = toDouble(fromScaled(P, 0), static_cast<int>(T));
    return true;
}

[[gnu::noinline]] double exp10Slow(double x) {
    if (x != x)
        return kNaN;
    if (x > 309.0)
        return kInf;  // 10^309 > the largest double; also +inf
    if (x < -324.0)
        return 0.0;  // 10^-324 < 2^-1075; also -inf
    if (x >= 0.0 && x <= 23.0 && x == static_cast<double>(static_cast<int>(x)))
        return kPow10[static_cast<int>(x)];
    int k = 0;
    const Big E = expBig(mul(fromDouble(x), fromLimbs(kBigLn10)), k);
    return toDouble(E, k);
}

[[gnu::noinline]] double log10Slow(double x) {
    return signedDouble(mul(lnBig(x), fromLimbs(kBigInvLn10)), 0);
}

// x^y for x > 0 finite and y finite, by the accurate path; ln x ~ l.
[[gnu::noinline]] double powSlow(double x, double y, double l) {
    double exact = 0.0;
    if (powExact(x, y, exact))
        return exact;
    const double s = y * l;
    if (s > 710.0)
        return kInf;  // x^y > e^709.79, past the largest double
    if (s < -746.0)
        return 0.0;   // x^y < e^-745.2 < 2^-1075
    int k = 0;
    const Big E = expBig(mul(lnBig(x), fromDouble(y)), k);
    return toDouble(E, k);
}

bool isOddInteger(double y) {
    if (!(std::fabs(y) < 0x1p53))
        return false;
    const i64 n = static_cast<i64>(y);
    return static_cast<double>(n) == y && (n & 1) != 0;
}

bool isInteger(double y) {
    if (!(std::fabs(y) < 0x1p52))
        return std::fabs(y) < kInf;  // every double from 2^52 on is an integer
    return static_cast<double>(static_cast<i64>(y)) == y;
}

double powPositive(double x, double y) {  // x > 0 finite, y finite, y != 0
    if (x == 1.0)
        return 1.0;
    const DD l = logCore(x);
    const double sa = y * l.hi;
    if (!(std::fabs(sa) < 707.0)) [[unlikely]]
        return powSlow(x, y, l.hi);
    DD s = twoProd(y, l.hi);
    s.lo += y * l.lo;
    const Scaled e = expCore(s.hi, s.lo);
    // exp core < 2^-69.4, ln x < 2^-69.3 relative: |s| 2^-69.3 absolute.
    const double err = e.h * (0x1p-68 + std::fabs(s.hi) * 0x1.7p-68);
    if (roundsTo(e.h, e.l, err)) [[likely]]
        return e.h * pow2(e.K);
    return powSlow(x, y, l.hi);
}

}  // namespace

double exp10(double x) {
    if (!(std::fabs(x) <= 307.0)) [[unlikely]]
        return exp10Slow(x);
    DD s = twoProd(x, kLn10Hi);
    s.lo += x * kLn10Lo;  // s = x ln10 within 2^-94
    const Scaled e = expCore(s.hi, s.lo);
    // exp core < 2^-69.4 relative; the margin covers s (< 2^-94).
    if (roundsTo(e.h, e.l, e.h * 0x1p-68)) [[likely]]
        return e.h * pow2(e.K);
    return exp10Slow(x);
}

double log10(double x) {
    if (!(x > 0.0) || x == kInf) [[unlikely]] {
        if (x == 0.0)
            return -kInf;
        if (x == kInf)
            return kInf;
        return kNaN;  // negative or NaN
    }
    const DD l = logCore(x);
    DD r = twoProd(l.hi, kInvLn10Hi);
    r.lo += l.hi * kInvLn10Lo + l.lo * kInvLn10Hi;
    r = fastTwoSum(r.hi, r.lo);
    // ln x < 2^-69.3 relative, the product < 2^-100: bound 1.44 * 2^-68 with margin.
    if (roundsTo(r.hi, r.lo, std::fabs(r.hi) * 0x1.7p-68)) [[likely]]
        return r.hi;
    return log10Slow(x);
}

double pow(double x, double y) {
    if (x == 10.0)
        return exp10(y);
    const bool xFinitePos = x > 0.0 && x < kInf;
    const bool yFinite = std::fabs(y) < kInf;
    if (xFinitePos && yFinite && y != 0.0) [[likely]]
        return powPositive(x, y);
    // IEEE / C99 special cases.
    if (y == 0.0 || x == 1.0)
        return 1.0;
    if (x != x || y != y)
        return kNaN;
    if (y == kInf || y == -kInf) {
        const double ax = std::fabs(x);
        if (ax == 1.0)
            return 1.0;
        return (ax < 1.0) == (y < 0.0) ? kInf : 0.0;
    }
    const bool odd = isOddInteger(y);
    if (x == 0.0) {
        const bool neg = std::signbit(x) && odd;
        const double r = y < 0.0 ? kInf : 0.0;
        return neg ? -r : r;
    }
    if (x == kInf)
        return y < 0.0 ? 0.0 : kInf;
    if (x == -kInf) {
        const double r = y < 0.0 ? 0.0 : kInf;
        return odd ? -r : r;
    }
    // x < 0 finite, y finite non-zero.
    if (!isInteger(y))
        return kNaN;
    const double r = powPositive(-x, y);
    return odd ? -r : r;
}

}  // namespace physics::cr
