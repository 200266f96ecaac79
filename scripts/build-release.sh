#!/usr/bin/env bash
# Builds the given targets in the Release build folder (build-release), which
# scripts/play.sh and scripts/bench.sh share, so that the game's code is built
# once for both. Shows make's progress lines with their percentage, and the
# whole log when the build fails. A signal (Ctrl-C, SIGTERM, a closed
# terminal) stops the whole build at once, quietly.
# Usage: scripts/build-release.sh <target>...
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)
build="$root/build-release"
[ $# -gt 0 ] || { echo "usage: scripts/build-release.sh <target>..." >&2; exit 2; }
log=$(mktemp)
echo "building $* in $build (a few minutes the first time)" >&2
# The build runs in a process group of its own, so that a signal here ends
# make and the compilers too, not only this script.
setsid -w bash -c '
  set -o pipefail
  { cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DKVIKKARI_TESTS=OFF --log-level=WARNING &&
    cmake --build "$2" -j"$(nproc)" --target "${@:4}"; } 2>&1 | tee "$3" |
    { grep --line-buffered -E "^\[ *[0-9]+%\] (Building|Linking)" >&2; true; }
' build "$root" "$build" "$log" "$@" &
builder=$!
stop() {
  kill -TERM -- "-$builder" 2>/dev/null
  wait "$builder" 2>/dev/null
  rm -f "$log"
  exit "$1"
}
trap 'stop 130' INT
trap 'stop 143' TERM
trap 'stop 129' HUP
status=0
wait "$builder" || status=$?
trap - INT TERM HUP
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  rm -f "$log"
  echo "the build failed (see above)" >&2
  exit 1
fi
rm -f "$log"
