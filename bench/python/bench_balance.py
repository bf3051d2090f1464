#!/usr/bin/python3
"""Speed of terravel.balance on a million realistic points.

Four figures, each the best of a few runs:
  1. balance on one thread against the same calculation vectorised in NumPy
     (numpy_balance.py beside this file), the straightforward loop over the
     whole arrays (target at least 3x faster) and a loop that shrinks to the
     points still searching;
  2. two threads, each on half of the points, against one thread on all of
     them; target at least 1.6x;
  3. balance against the C++ row engine alone on the same points (the
     program row_engine, given with --engine); target at most 25 % overhead;
  4. the formula ufunc get_es on ten million points.

    PYTHONPATH=build/release/python bench/python/bench_balance.py \
        --engine build/release/bench/row_engine

The points are drawn from the middle of the ranges the solver sweep walks:
weather a station meets, not the extremes.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np

import terravel

sys.path.insert(0, str(Path(__file__).resolve().parent))
import numpy_balance  # noqa: E402

# Uniform ranges of the ten inputs, in the order of terravel.INPUT_NAMES.
RANGES = {
    "Ta": (-20.0, 40.0), "rh": (20.0, 100.0), "u": (0.5, 10.0), "pa": (850.0, 1050.0),
    "albedo": (0.1, 0.4), "ch": (0.001, 0.005), "beta": (0.05, 1.0),
    "Rs": (0.0, 1000.0), "Ld": (200.0, 450.0), "G": (-50.0, 150.0),
}


def points(n, seed=2026):
    rng = np.random.default_rng(seed)
    return {name: rng.uniform(lo, hi, n) for name, (lo, hi) in RANGES.items()}


def best_of(runs, function, clock=time.perf_counter):
    times = []
    for _ in range(runs):
        start = clock()
        function()
        times.append(clock() - start)
    return min(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--points", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--engine", type=Path, help="the row_engine program")
    args = parser.parse_args()
    n = args.points
    p = points(n)

    result = terravel.balance(**p)
    failed = int(np.count_nonzero(result.status))
    print(f"{n} points, {failed} without balance; terravel {terravel.__version__}, "
          f"numpy {np.__version__}")

    one = best_of(args.runs, lambda: terravel.balance(**p, threads=1))
    one_cpu = best_of(args.runs, lambda: terravel.balance(**p, threads=1), time.thread_time)
    print(f"terravel.balance(threads=1):   {one:.3f} s  ({one / n * 1e9:.0f} ns/point; "
          f"processor time of the thread {one_cpu:.3f} s)")
    default = best_of(args.runs, lambda: terravel.balance(**p))
    print(f"terravel.balance() on {terravel._cores()} cores: {default:.3f} s  "
          f"({one / default:.2f}x threads=1)")

    for loop in ("whole", "shrinking"):
        vectorised = best_of(max(1, args.runs - 1), lambda: numpy_balance.balance(**p, loop=loop))
        check = numpy_balance.balance(**p, loop=loop)
        same = all(np.array_equal(check[k], getattr(result, k), equal_nan=True)
                   for k in terravel.RESULT_NAMES)
        worst = max(np.nanmax(np.abs(check[k] - getattr(result, k))) for k in ("Ts", "H", "lE"))
        print(f"NumPy, {loop + ' arrays,':17} {vectorised:.3f} s  "
              f"({'the same bits' if same else f'largest difference {worst:.3g}'})")
        print(f"  -> balance is {vectorised / one:.2f}x as fast"
              f"{' (target >= 3)' if loop == 'whole' else ''}")

    # A formula ufunc alone: get_es on ten million temperatures.
    T = np.random.default_rng(1).uniform(-40.0, 50.0, 10_000_000)
    es = best_of(args.runs, lambda: terravel.get_es(T))
    es_cpu = best_of(args.runs, lambda: terravel.get_es(T), time.thread_time)
    print(f"terravel.get_es, 10,000,000 points: {es:.3f} s  (processor time of the thread "
          f"{es_cpu:.3f} s)")

    halves = [{k: v[: n // 2] for k, v in p.items()}, {k: v[n // 2:] for k, v in p.items()}]
    with ThreadPoolExecutor(2) as pool:
        two = best_of(args.runs,
                      lambda: list(pool.map(lambda h: terravel.balance(**h, threads=1), halves)))
    print(f"two threads, half each:       {two:.3f} s")
    print(f"  -> {one / two:.2f}x one thread (target >= 1.6) on {os.cpu_count()} cores")

    if args.engine:
        with tempfile.NamedTemporaryFile(suffix=".f64") as file:
            np.column_stack([p[k] for k in terravel.INPUT_NAMES]).astype("=f8").tofile(file.name)
            run = subprocess.run([str(args.engine), file.name, str(args.runs)],
                                 capture_output=True, text=True)
            out = run.stdout.strip()
        print(out)
        if run.returncode != 0:
            print("  WARNING: the engine's lane widths did not all give computeRow's bits")
        # The engine at its default width, processor time of its thread.
        engine = float(out.split("default width")[1].split("): ")[1].split(" s")[0])
        sum_ts = float(out.split("Ts: ", 1)[1].split()[0])
        same_points = sum_ts == sum(result.Ts[~np.isnan(result.Ts)].tolist())  # in order
        print(f"  -> binding overhead {100 * (one_cpu / engine - 1):+.1f} % over the engine "
              f"(target <= 25 %){'' if same_points else ' (WARNING: the sums of Ts differ)'}")


if __name__ == "__main__":
    main()
