// The surface temperature search of several points at once, one point per
// lane of a vector register, and the lane 10^x it needs (internal interface,
// for the row engine of calculator/: computeRows in row.h is the public side).
//
// A lane runs the pass of getTs (physics/search_pass.h, the scalar search's
// own templates) in plain doubles, so it gives the same bits. It hands its point back
// (LaneEnd::clean false) instead of reporting a fault or a search without
// balance: the checked scalar path redoes that point, so statuses and
// messages come from one place.
#pragma once

#include <cstddef>

namespace physics::lanes {

// What a point's search needs, fixed for the whole search: the available
// energy, the air's temperature, humidity and pressure, the factors of the
// sensible and latent heat flux (cp rho ch u and L rho beta ch u, multiplied
// left to right as the search does) and the first trial temperature Ta + 10.
struct LaneJob {
    double Q, Ta, qa, pa, hFactor, eFactor, Ts;
};

// How a point's search ended: on a clean balance the fluxes of its last
// pass; otherwise clean is false and the fluxes are not set.
struct LaneEnd {
    double Lu, H, lE;
    bool clean;
};

// The scalar 10^x for the arguments whose rounding the lanes' fast 10^x
// cannot decide (the search takes cr::exp10, the correctly rounded one).
using TenTo = double (*)(double);

// The search of jobs[0 .. n) with 2, 4 or 8 lanes, ends[i] for jobs[i].
void search2(const LaneJob* jobs, LaneEnd* ends, std::size_t n);
void search4(const LaneJob* jobs, LaneEnd* ends, std::size_t n);
void search8(const LaneJob* jobs, LaneEnd* ends, std::size_t n);

// The lanes' 10^x on its own, for its checks: y[i] = 10^x[i] for i < n,
// returns how many arguments went to tenTo.
std::size_t exp10_2(const double* x, double* y, std::size_t n, TenTo tenTo);
std::size_t exp10_4(const double* x, double* y, std::size_t n, TenTo tenTo);
std::size_t exp10_8(const double* x, double* y, std::size_t n, TenTo tenTo);

}  // namespace physics::lanes
