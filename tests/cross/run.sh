#!/usr/bin/env bash
# The formula module on three platforms: builds physics/, its unit tests and
# physics_bits natively (g++), for arm64 (aarch64-linux-gnu-g++, a static
# binary run under qemu-aarch64) and for wasm32 (Emscripten's em++, run under
# node), all at -O2 -ffp-contract=off; runs the unit tests on each, checks the
# native powers and logarithms against MPFR, and compares the three outputs of
# physics_bits byte for byte. Exit status 0 only when every step passed.
#
#   tests/cross/run.sh [BUILD_FOLDER [PHYSICS_BITS]]
#
# BUILD_FOLDER defaults to build/cross. PHYSICS_BITS, a physics_bits program
# of another native build (the project's own, at its build type), is run and
# compared too.
#
# Needs cmake, g++, g++-aarch64-linux-gnu, qemu-user, emscripten, nodejs,
# libgtest-dev (GoogleTest's sources) and libmpfr-dev.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mkdir -p "${1:-$root/build/cross}" && cd "${1:-$root/build/cross}" && pwd)
jobs=${TERRAVEL_CROSS_JOBS:-2}
# Debian's emscripten needs its node modules (acorn) from Debian's folder.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

platforms=(native arm64 wasm32)
declare -A configure run
configure[native]=""
configure[arm64]="--toolchain $root/cmake/toolchain-aarch64-linux-gnu.cmake"
configure[wasm32]="--toolchain /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake -DCMAKE_CROSSCOMPILING_EMULATOR=node"
run[native]=""
run[arm64]="qemu-aarch64"
run[wasm32]="node"
suffix() { [ "$1" = wasm32 ] && echo .js || true; }

failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

for p in "${platforms[@]}"; do
  echo "== $p: build"
  rm -f "$out/bits-$p.txt"
  # shellcheck disable=SC2086
  cmake -S "$root/tests/cross" -B "$out/$p" -DCMAKE_BUILD_TYPE=Release ${configure[$p]} >/dev/null
  # Emscripten's programs are CommonJS scripts; the checkout's package.json
  # (the browser tests' tools) would make node read them as ES modules.
  [ "$p" = wasm32 ] && echo '{"type": "commonjs"}' >"$out/$p/package.json"
  cmake --build "$out/$p" -j"$jobs" >"$out/$p.build.log" 2>&1 \
    || { cat "$out/$p.build.log" >&2; fail "$p: build"; continue; }
  program() { echo "${run[$p]:+${run[$p]} }$out/$p/$1$(suffix "$p")"; }

  # A failing program must fail through the emulator too: physics_bits
  # refuses a count of 0 with exit status 2.
  status=0
  $(program physics_bits) 0 2>/dev/null || status=$?
  [ "$status" -eq 2 ] || fail "$p: an exit status does not come through (got $status, not 2)"

  echo "== $p: physics unit tests"
  if $(program physics_tests) --gtest_brief=1 >"$out/$p.tests.log" 2>&1; then
    tail -n 1 "$out/$p.tests.log"
  else
    cat "$out/$p.tests.log" >&2
    fail "$p: physics unit tests"
  fi

  echo "== $p: physics_bits"
  $(program physics_bits) >"$out/bits-$p.txt" 2>/dev/null || fail "$p: physics_bits"
  echo "$(wc -l <"$out/bits-$p.txt") lines"
done

echo "== native: powers and logarithms against MPFR"
if [ -x "$out/native/mpfr_check" ]; then
  if "$out/native/mpfr_check" "$out/bits-native.txt" >"$out/mpfr.log"; then
    cat "$out/mpfr.log"
  else
    grep -m 10 '^differs\|^malformed' "$out/mpfr.log" || true
    grep -v '^differs\|^malformed' "$out/mpfr.log" || true
    fail "MPFR check"
  fi
else
  fail "no mpfr_check (is libmpfr-dev installed?)"
fi

others=(arm64 wasm32)
if [ -n "${2:-}" ]; then
  "$2" >"$out/bits-project.txt" 2>/dev/null || fail "$2"
  others+=(project)
fi
for p in "${others[@]}"; do
  if [ ! -s "$out/bits-$p.txt" ] || [ ! -s "$out/bits-native.txt" ]; then
    fail "no output of physics_bits to compare with $p"
  elif cmp -s "$out/bits-native.txt" "$out/bits-$p.txt"; then
    echo "== native and $p print the same bits"
  else
    differing=$(diff "$out/bits-native.txt" "$out/bits-$p.txt" | grep -c '^<' || true)
    echo "== native and $p differ on $differing lines, by function:"
    diff "$out/bits-native.txt" "$out/bits-$p.txt" | sed -n 's/^< \([^ ]*\) .*/\1/p' \
      | sort | uniq -c | sed 's/^/  /' || true
    fail "native and $p differ"
  fi
done
exit "$failed"
