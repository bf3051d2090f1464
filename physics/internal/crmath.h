// Correctly rounded 10^x, x^y and log10 x for the formula module (internal,
// not installed).
//
// Every result is the double nearest to the exact value (ties to even), so
// the same argument gives the same bits with every compiler and C library.
// The functions use only IEEE-754 basic operations, integer bit work and
// constant tables; they never throw and never set a fault themselves: the
// checked wrappers in checked.h look at the values they return.
#pragma once

namespace physics::cr {

// 10^x, correctly rounded to nearest, for any x: +inf above the largest
// double, the correctly rounded subnormal or 0 below the smallest normal,
// NaN for NaN, 0 for -inf.
double exp10(double x);

// log10 x, correctly rounded: log10(+-0) = -inf, log10(x < 0) = NaN,
// log10(NaN) = NaN, log10(+inf) = +inf.
double log10(double x);

// x^y, correctly rounded for x > 0 and any y (pow(10, y) == exp10(y));
// x <= 0, infinities and NaNs give what IEEE/C99 pow gives.
double pow(double x, double y);

}  // namespace physics::cr
