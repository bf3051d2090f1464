#!/usr/bin/python3
"""Writes a CSV table of realistic hourly station rows for terravel-batch's
benchmark: a time column and the ten inputs, drawn uniformly from the middle
of the ranges the solver sweep walks, with the decimals a station reports.

    bench/batch/make_table.py 1000000 > rows.csv

With --layout fluxnet, the seven measured inputs of the same draw in a
FLUXNET table's columns and units (pressure in kPa) with -9999 for a gap in
one of them on 1 % of the rows; with --layout native, the same table under
Terravel's names and units with those gaps empty. The surface parameters
(albedo, ch, beta) are not in either: they are given with --set.

    bench/batch/make_table.py --layout fluxnet 1000000 > fluxnet.csv
    bench/batch/make_table.py --layout native 1000000 > native.csv
"""
import argparse
import sys

import numpy as np

# name: (low, high, decimals)
RANGES = {
    "Ta": (-20.0, 40.0, 1), "rh": (20.0, 100.0, 1), "u": (0.5, 10.0, 1),
    "pa": (850.0, 1050.0, 1), "albedo": (0.1, 0.4, 2), "ch": (0.001, 0.005, 4),
    "beta": (0.05, 1.0, 2), "Rs": (0.0, 1000.0, 1), "Ld": (200.0, 450.0, 1),
    "G": (-50.0, 150.0, 1),
}


# The measured inputs in a FLUXNET table: (input, FLUXNET column, the
# column's decimals); pressure is written in kPa.
FLUXNET = [("Ta", "TA_F", 1), ("Rs", "SW_IN_F", 1), ("Ld", "LW_IN_F", 1), ("pa", "PA_F", 2),
           ("u", "WS_F", 1), ("rh", "RH", 1), ("G", "G_F_MDS", 1)]
GAP_SHARE = 0.01


def layout_table(args, rng, out):
    """The FLUXNET table or its twin under Terravel's names."""
    fluxnet = args.layout == "fluxnet"
    names = [column if fluxnet else name for name, column, _ in FLUXNET]
    out.write(("TIMESTAMP_START," if fluxnet else "time,") + ",".join(names) + "\n")
    gap = "-9999" if fluxnet else ""
    block = 100_000
    start = np.datetime64("2020-01-01T00:00")
    for first in range(0, args.rows, block):
        n = min(block, args.rows - first)
        times = (start + np.arange(first, first + n).astype("timedelta64[h]"))
        if fluxnet:
            times = np.char.replace(np.char.replace(np.char.replace(
                times.astype(str), "-", ""), "T", ""), ":", "")
        else:
            times = times.astype(str)
        values = {name: rng.uniform(*RANGES[name][:2], n) for name, _, _ in FLUXNET}
        columns = [times]
        for name, _, decimals in FLUXNET:
            if name == "pa":
                kpa = np.char.mod("%.2f", values[name] / 10)
                # The same pressure in hPa: the kPa text with its point moved.
                columns.append(kpa if fluxnet else np.char.mod(
                    "%.1f", np.char.replace(kpa, ".", "").astype(np.int64) / 10))
            else:
                columns.append(np.char.mod(f"%.{decimals}f", values[name]))
        gaps = rng.random(n) < GAP_SHARE
        which = rng.integers(0, len(FLUXNET), n)
        for k in range(len(FLUXNET)):
            columns[1 + k] = np.where(gaps & (which == k), gap, columns[1 + k])
        out.write("\n".join(",".join(row) for row in zip(*columns)) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("rows", type=int)
    parser.add_argument("--seed", type=int, default=2026)
    parser.add_argument("--layout", choices=["fluxnet", "native"])
    args = parser.parse_args()
    rng = np.random.default_rng(args.seed)
    out = sys.stdout
    if args.layout:
        layout_table(args, rng, out)
        return
    out.write("time," + ",".join(RANGES) + "\n")
    block = 100_000
    start = np.datetime64("2020-01-01T00:00")
    for first in range(0, args.rows, block):
        n = min(block, args.rows - first)
        times = (start + np.arange(first, first + n).astype("timedelta64[h]")).astype(str)
        columns = [times] + [np.char.mod(f"%.{d}f", rng.uniform(lo, hi, n))
                             for lo, hi, d in RANGES.values()]
        out.write("\n".join(",".join(row) for row in zip(*columns)) + "\n")


if __name__ == "__main__":
    main()
