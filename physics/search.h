// The surface temperature search as the row engine's lanes run it
// (internal): the values getTs fixes before its first pass.
#pragma once

namespace physics::detail {

// The air properties of getTs taken at Ta, and the factors its passes
// multiply by: the sensible heat flux is hFactor (Ts - Ta), the latent heat
// flux eFactor (qs - qa), with hFactor = cp rho ch u and eFactor =
// L rho beta ch u multiplied left to right in plain doubles, as each pass of
// getTs does. Ts is the first trial temperature, Ta + 10. Throws where getTs
// throws before its first pass.
struct SearchStart {
    double hFactor, eFactor, Ts;
};
SearchStart searchStart(double u, double Ta, double qa, double pa, double ch, double beta);

}  // namespace physics::detail
