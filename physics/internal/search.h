// The surface temperature search as the row engine's lanes run it
// (internal): the values getTs fixes before its first pass.
#pragma once

namespace physics::search {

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

// The surface temperature search of getTs in Plain arithmetic, no fault
// checked: the reference the benchmarks hold getTs against, not for the
// program. Without a fault it gives what getTs gives.
double getTsReference(double Q, double u, double Ta, double qa, double pa, double ch,
                      double beta, double& Lu, double& H, double& lE);

}  // namespace physics::search
