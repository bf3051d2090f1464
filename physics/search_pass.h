// One pass of the surface temperature search of getTs, written once for every
// number type: Real, Traced and Plain in the scalar search (heat_balance.cpp)
// and a vector of doubles in the row engine's lanes (lane_kernel.h), which
// therefore compute the same bits. Private to the formula module.
//
// A number type N has +, -, *, / and unary -, power(N(10.0), x), less(a, b)
// and select(condition, a, b) with the condition of its comparisons (a bool,
// or a mask with one truth value per lane).
#pragma once

#include "checked.h"

namespace physics::detail {

using checked::Number;

// The search closes the balance to within this residual, W/m2.
inline constexpr double kTolerance = 0.0005;

// Tetens exponent 7.5 T / (237.3 + T), T deg C.
template <class N = checked::Real>
N tetensExponent(Number<N> T) { return 7.5 * T / (237.3 + T); }

// Saturation vapour pressure over water, hPa (Tetens, base 10).
template <class N = checked::Real>
N saturationPressure(Number<N> T) {
    return 6.1078 * power(N(10.0), tetensExponent<N>(T));
}

// Specific humidity from vapour pressure e and pressure P (hPa), kg/kg.
template <class N = checked::Real>
N specificHumidity(Number<N> e, Number<N> P) {
    const N r = e / P;
    return 0.622 * r / (1.0 - 0.378 * r);
}

// The fluxes of one pass and its residual, W/m2.
template <class N>
struct Balance {
    N Lu, H, lE, R;
};

// The balance at the trial surface temperature Ts (deg C) for a surface s
// that gives the available energy Q, the air's Ta, qa and pa, and the factors
// of the sensible and the latent heat flux, sensibleFactor() = cp rho ch u and
// latentFactor() = L rho beta ch u, multiplied left to right.
template <class N, class Surface>
Balance<N> balanceAt(const Surface& s, Number<N> Ts) {
    const N qs = specificHumidity<N>(saturationPressure<N>(Ts), s.pa);
    const N Lu = checked::blackBody<N>(Ts);
    const N H = s.sensibleFactor() * (Ts - s.Ta);
    const N lE = s.latentFactor() * (qs - s.qa);
    return {Lu, H, lE, s.Q - Lu - H - lE};
}

// The step after a pass: where the residual R and the step have opposite
// signs, the step leads away from the balance (R > 0 asks for a warmer
// surface) and the search turns back with half the stride. heading is R
// times the old step; next the next trial temperature.
template <class N>
struct Step {
    N heading, step, next;
};

template <class N>
Step<N> stepAfter(Number<N> Ts, Number<N> step, Number<N> R) {
    const N heading = R * step;
    const auto crossed = less(heading, 0.0);
    const N turned = select(crossed, -0.5 * step, step);
    return {heading, turned, Ts + turned};
}

}  // namespace physics::detail
