#!/usr/bin/python3
"""terravel.balance against the same calculation compiled with numba.

The peer a Python user would write: the calculate command for one point in
plain numba (the formulas of numpy_balance.py in the window's order, the
same search for the surface temperature: start at Ta + 10 with a step of
-20 K, turn back with half the stride at each change of sign of the residual,
stop within 0.0005 W/m2), one loop over the points with @njit on one thread,
and the same loop with prange on every core. No input checks, no
floating-point fault handling; 10 ** x is the C library's pow.

Each loop is checked against terravel.balance on the same points: the same
points without balance, every other point's fluxes within the solver's
tolerance of balance's, and the count of points whose Ts has the same bits.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python/numba_balance.py

Times are the best of --runs runs, as wall-clock time and as the CPU time of
the whole process (all its threads); the numba functions are compiled before
they are timed. On a machine busy with other work the wall-clock times of
the threaded runs suffer most; the CPU time of a one-thread run suffers
least.
"""
import argparse
import inspect
import os
import sys
import time
from pathlib import Path

import numba
import numpy as np
from numba import njit, prange

import terravel

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bench_balance import points  # noqa: E402

TOLERANCE = 0.0005  # W/m2, the solver's
MAX_PASSES = 100_000
RESULTS = len(terravel.RESULT_NAMES)


@njit(inline="always")
def es(T):
    return 6.1078 * 10.0 ** (7.5 * T / (237.3 + T))


@njit(inline="always")
def q_from_e(e, P):
    r = e / P
    return 0.622 * r / (1.0 - 0.378 * r)


@njit(inline="always")
def calculate(Ta, rh, u, pa, albedo, ch, beta, Rs, Ld, G, out):
    """The twelve results of one point into out (NaN where no balance)."""
    ea = rh * 0.01 * es(Ta)
    qa = q_from_e(ea, pa)
    Rsu = Rs * albedo
    Q = Rs - Rsu + Ld - G
    cp = 1005.0 + 0.05 * Ta
    e = qa * pa / (0.622 + 0.378 * qa)
    rho = 1.293 * (273.15 / (Ta + 273.15)) * (pa / 1013.25) * (1.0 - e / pa * 0.378)
    L = 2500000.0 - 2400.0 * Ta
    Ts, step = Ta + 10.0, -20.0
    Lu = H = lE = np.nan
    for _ in range(MAX_PASSES):
        Lu = (Ts + 273.15) * 5.67e-8 * (Ts + 273.15) * (Ts + 273.15) * (Ts + 273.15)
        H = cp * rho * ch * u * (Ts - Ta)
        lE = L * rho * beta * ch * u * (q_from_e(es(Ts), pa) - qa)
        R = Q - Lu - H - lE
        if R * step < 0.0:
            step = -0.5 * step
        if not abs(R) > TOLERANCE:
            break
        following = Ts + step
        if following == Ts:
            Lu = H = lE = np.nan
            break
        Ts = following
    Ts = np.sqrt(np.sqrt(Lu * 17636684.30335097)) - 273.15
    es_s = es(Ts)
    out[0], out[1], out[2], out[3] = ea, qa, Rsu, Ts
    out[4], out[5], out[6], out[7] = Lu, H, lE, es_s
    out[8], out[9] = q_from_e(es_s, pa), Rs + Ld - Rsu - Lu
    out[10] = np.nan if lE == 0.0 else H / lE
    out[11] = lE * 3600.0 * 24.0 / (2500000.0 - 2400.0 * Ta)


@njit
def balance_loop(Ta, rh, u, pa, albedo, ch, beta, Rs, Ld, G, out):
    for i in range(Ta.size):
        calculate(Ta[i], rh[i], u[i], pa[i], albedo[i], ch[i], beta[i], Rs[i], Ld[i], G[i],
                  out[i])


@njit(parallel=True)
def balance_prange(Ta, rh, u, pa, albedo, ch, beta, Rs, Ld, G, out):
    for i in prange(Ta.size):
        calculate(Ta[i], rh[i], u[i], pa[i], albedo[i], ch[i], beta[i], Rs[i], Ld[i], G[i],
                  out[i])


def best_of(runs, function):
    """The best wall-clock and the best CPU time of runs calls, in seconds."""
    wall, cpu = [], []
    for _ in range(runs):
        start, start_cpu = time.perf_counter(), time.process_time()
        function()
        wall.append(time.perf_counter() - start)
        cpu.append(time.process_time() - start_cpu)
    return min(wall), min(cpu)


def shown(times):
    return f"{times[0]:.3f} s (CPU {times[1]:.3f} s)"


def run(loop, p):
    out = np.empty((p["Ta"].size, RESULTS))
    loop(*(p[name] for name in terravel.INPUT_NAMES), out)
    return out


def check(out, want):
    """How the peer's results compare with balance's; raises on a disagreement."""
    failed = want.status != 0
    if not np.array_equal(np.isnan(out[:, 3]), failed):
        raise AssertionError("the peer and balance disagree on which points have no balance")
    ok = ~failed
    flux = out[ok, 4] + out[ok, 5] + out[ok, 6]
    closes = want.Lu[ok] + want.H[ok] + want.lE[ok]
    # Both close the same Q to within the tolerance.
    worst = float(np.max(np.abs(flux - closes))) if ok.any() else 0.0
    if worst > 2 * TOLERANCE:
        raise AssertionError(f"Lu + H + lE differs by {worst:.3g} W/m2 from balance's")
    same = int(np.count_nonzero(out[ok, 3] == want.Ts[ok]))
    ts = float(np.max(np.abs(out[ok, 3] - want.Ts[ok]))) if ok.any() else 0.0
    return (f"checked: Lu + H + lE within {worst:.2g} W/m2 of balance's, Ts within "
            f"{ts:.2g} K, {same} of {int(ok.sum())} Ts the same bits")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--points", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    n = args.points
    p = points(n)
    cores = len(os.sched_getaffinity(0))
    print(f"{n} points; numba {numba.__version__}, {cores} cores")

    want = terravel.balance(**p, errors="nan")
    small = {k: v[:100] for k, v in p.items()}
    run(balance_loop, small)  # compiles
    run(balance_prange, small)
    print(f"  prange threading layer: {numba.threading_layer()}")

    njit = best_of(args.runs, lambda: run(balance_loop, p))
    print(f"numba @njit, one thread:     {shown(njit)}  {check(run(balance_loop, p), want)}")
    numba.set_num_threads(cores)
    parallel = best_of(args.runs, lambda: run(balance_prange, p))
    print(f"numba prange, {cores} threads:    {shown(parallel)}  "
          f"{check(run(balance_prange, p), want)}")

    threads = "threads" in inspect.signature(terravel.balance).parameters
    if threads:
        one = best_of(args.runs, lambda: terravel.balance(**p, threads=1))
        print(f"terravel.balance(threads=1): {shown(one)}  -> {njit[0] / one[0]:.2f}x "
              f"numba @njit (CPU {njit[1] / one[1]:.2f}x; target >= 2)")
    default = best_of(args.runs, lambda: terravel.balance(**p))
    print(f"terravel.balance():          {shown(default)}  -> {parallel[0] / default[0]:.2f}x "
          f"numba prange{' (target >= 2)' if threads else ''}, {njit[0] / default[0]:.2f}x "
          f"numba @njit (CPU {njit[1] / default[1]:.2f}x)")


if __name__ == "__main__":
    main()
