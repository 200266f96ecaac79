#!/usr/bin/env bash
# Builds the game (Release) and its benchmark, starts a private X server and
# prints the benchmark's figures. Takes about six minutes: two whole games.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/deps.sh" test
build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKVIKKARI_TESTS=OFF --log-level=WARNING >/dev/null
cmake --build "$build" -j"$(nproc)" --target kvikkari_bench >/dev/null
fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$fdfile" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -f "$fdfile"' EXIT
for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$fdfile")"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
"$build/bench/kvikkari_bench" "$@"
