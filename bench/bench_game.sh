#!/usr/bin/env bash
# The real game measured from outside: starts a private virtual screen (Xvfb) and runs
# build/bin/bench_game on it; every option goes to bench_game (--help lists them).
# Figures: docs/PERFORMANCE.md.
set -euo pipefail
bin="${KORVALO_BIN:-$(cd "$(dirname "$0")/.." && pwd)/build/bin}"
if [ ! -x "$bin/bench_game" ] || [ ! -x "$bin/korvalo" ] || [ ! -x "$bin/korvalo-brick" ]; then
  echo "Build the benchmarks first (cmake -S . -B build -DKORVALO_BUILD_BENCH=ON && cmake --build build): $bin lacks the programs" >&2
  exit 1
fi

# The first free display number from 90 on.
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X$n" ] && break
  sleep 0.05
done

DISPLAY=":$n" "$bin/bench_game" --xserver-pid "$xvfb" "$@"
