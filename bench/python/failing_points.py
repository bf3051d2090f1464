#!/usr/bin/python3
"""Writes a points file for row_engine where every point fails, to measure
what the lanes cost when each row goes back to the checked scalar path.

    PYTHONPATH=build/release/python bench/python/failing_points.py OUT [points, default 1000000]

The points are the realistic ones of bench_balance.py, each changed in one
way chosen at random: an input out of range (rh 150), a division by zero
before the search (Ta -273.15) or in its second pass (the Tetens formula at
-237.3), an invalid operation (Ta NaN) and a search whose step falls below
the spacing of doubles (u 1e300, ch 1: no balance).
"""
import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bench_balance import RANGES, points  # noqa: E402

NAMES = list(RANGES)
FAULTS = [
    {"rh": 150.0},
    {"Ta": -273.15},
    {"Ta": -227.3, "Rs": 0.0, "Ld": 0.0, "u": 2.0, "ch": 0.001, "beta": 0.2, "G": 50.0,
     "rh": 60.0, "pa": 1033.2},
    {"Ta": float("nan")},
    {"u": 1e300, "ch": 1.0},
]


def main():
    out = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    p = points(n)
    kind = np.random.default_rng(7).integers(0, len(FAULTS), n)
    for k, change in enumerate(FAULTS):
        for name, value in change.items():
            p[name][kind == k] = value
    np.column_stack([p[name] for name in NAMES]).astype("=f8").tofile(out)


if __name__ == "__main__":
    main()
