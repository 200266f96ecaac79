#!/usr/bin/env bash
# Builds the given targets in the Release build folder (build-release), which
# scripts/play.sh and scripts/bench.sh share, so that the game's code is built
# once for both. Shows make's progress lines with their percentage, and the
# whole log when the build fails.
# Usage: scripts/build-release.sh <target>...
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-release"
[ $# -gt 0 ] || { echo "usage: scripts/build-release.sh <target>..." >&2; exit 2; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "building $* in $build (a few minutes the first time)" >&2
set +e
{ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKVIKKARI_TESTS=OFF --log-level=WARNING &&
  cmake --build "$build" -j"$(nproc)" --target "$@"; } 2>&1 | tee "$log" |
  { grep --line-buffered -E '^\[ *[0-9]+%\] (Building|Linking)' >&2; true; }
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  echo "the build failed (see above)" >&2
  exit 1
fi
