#!/usr/bin/env bash
# Builds the given targets in the Release build folder (build-release), which
# scripts/play.sh and scripts/bench.sh share, so that the game's code is built
# once for both. Shows make's progress lines with their percentage, and the
# whole log when the build fails. A signal (Ctrl-C, SIGTERM, a closed
# terminal) stops the whole build at once, quietly, and ends the script with
# the signal's status.
# Usage: scripts/build-release.sh <target>...
# or, from another script (play.sh, bench.sh), sourced:
#   . scripts/build-release.sh && build_release <target>...
# Sourced, the build waits in the calling script itself, so a signal to that
# script stops the build and ends the script: a script that ran this one as a
# child would have to pass its signals on, since bash runs no trap until the
# child in front of it ends.

# build_release <target>...: the build, as above; returns when it succeeded,
# exits (1, or the signal's status) when it did not.
build_release() {
  local root build log builder status=0
  root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)
  build="$root/build-release"
  [ $# -gt 0 ] || { echo "usage: scripts/build-release.sh <target>..." >&2; exit 2; }
  log=$(mktemp)
  echo "building $* in $build (a few minutes the first time)" >&2
  # The build runs in a process group of its own, so that a signal here ends
  # make and the compilers too, not only this script.
  # shellcheck disable=SC2016 # expanded by the inner bash
  setsid -w bash -c '
    set -o pipefail
    { cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DKVIKKARI_TESTS=OFF --log-level=WARNING &&
      cmake --build "$2" -j"$(nproc)" --target "${@:4}"; } 2>&1 | tee "$3" |
      { grep --line-buffered -E "^\[ *[0-9]+%\] (Building|Linking)" >&2; true; }
  ' build "$root" "$build" "$log" "$@" &
  builder=$!
  # The traps run while this function waits, so they name the group and the
  # log by value.
  local stop
  printf -v stop 'build_release_stop %q %q' "$builder" "$log"
  # shellcheck disable=SC2064 # fixed now, on purpose
  trap "$stop 130" INT
  # shellcheck disable=SC2064 # fixed now, on purpose
  trap "$stop 143" TERM
  # shellcheck disable=SC2064 # fixed now, on purpose
  trap "$stop 129" HUP
  wait "$builder" || status=$?
  trap - INT TERM HUP
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    rm -f "$log"
    echo "the build failed (see above)" >&2
    exit 1
  fi
  rm -f "$log"
}

# build_release_stop <builder> <log> <status>: a signal came; the build's
# whole process group is ended and the script with it.
build_release_stop() {
  kill -TERM -- "-$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  rm -f "$2"
  exit "$3"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  build_release "$@"
fi
