#!/usr/bin/env bash
# Builds the release preset and runs the benchmarks side by side, in one run:
#   bench/run_all.sh
# The build and test packages come from ./dev.sh deps; the ones only the
# benchmarks use are installed here (with sudo when not run as root).
set -euo pipefail
cd "$(dirname "$0")/.."

# numba for the Python peer, pandas for the batch peer, GNU time for the
# batch program's peak memory.
BENCH_PACKAGES=(python3-numba python3-pandas time)
missing=()
for p in "${BENCH_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
  echo "== installing the benchmarks' packages: ${missing[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
cmake --preset release >/dev/null
cmake --build --preset release
b=build/release/bench
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

echo "== formula module"
$b/bench_physics --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
echo "== one calculate press, offscreen"
QT_QPA_PLATFORM=offscreen $b/bench_calculate --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true
echo "== start-up to the window shown, and peak resident memory"
xvfb-run -a $b/startup_probe 20 $b/bare_window $b/bare_window_text build/release/app/terravel \
  2>/dev/null
echo "== terravel-batch on a million rows, against pandas and NumPy"
bench/batch/run.sh build/release/batch/terravel-batch
echo "== the Python package: balance against NumPy, two threads, the row engine alone"
PYTHONPATH=build/release/python /usr/bin/python3 bench/python/bench_balance.py \
  --engine build/release/bench/row_engine
echo "== the row engine on a table where every point fails (the lanes' fallback)"
failing=$(mktemp --suffix=.f64)
PYTHONPATH=build/release/python /usr/bin/python3 bench/python/failing_points.py "$failing"
$b/row_engine "$failing" 3
rm -f "$failing"
echo "== the lanes' 10^x against the scalar one, 20 million arguments per range"
$b/lanes_exp10_check 20
echo "== the Python package against the same search in numba, one thread and every core"
PYTHONPATH=build/release/python /usr/bin/python3 bench/python/numba_balance.py
echo "== the browser site in headless Chromium: first load, first result, a 200,000-row table"
cmake --preset web >/dev/null
cmake --build --preset web
/usr/bin/python3 bench/web/run.py --site build/web/site --batch build/release/batch/terravel-batch
