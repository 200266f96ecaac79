#!/usr/bin/env bash
# Builds the given targets in the one build folder, build/ (Release), which
# scripts/test.sh, scripts/play.sh and scripts/bench.sh share, so that the
# game's code is built once for all three: play.sh after the suite builds
# nothing new. Shows make's progress lines with their percentage, and the
# whole log when the build fails. A signal (Ctrl-C, SIGTERM, a closed
# terminal) stops the whole build at once, quietly, and ends the script with
# the signal's status.
# Usage: scripts/build.sh [--tests] <target>...
# or, from another script (test.sh, play.sh, bench.sh), sourced:
#   . scripts/build.sh && build_tree [--tests] <target>...
# --tests configures the folder with the tests (KVIKKARI_TESTS=ON), which
# need the test set-up; without it a new folder is configured without them
# (the play set-up has not what they need), and a folder the suite already
# configured keeps them.
# Sourced, the build waits in the calling script itself, so a signal to that
# script stops the build and ends the script: a script that ran this one as a
# child would have to pass its signals on, since bash runs no trap until the
# child in front of it ends. The same waiting serves other long commands
# (in_own_group below), such as the test run. The build's whole log is kept in
# build/build.log.

# build_tree [--tests] <target>...: the build, as above; returns when it
# succeeded, exits (1, or the signal's status) when it did not.
build_tree() {
  local root build status=0 options=(-DCMAKE_BUILD_TYPE=Release)
  root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)
  build="$root/build"
  if [ "${1:-}" = --tests ]; then
    options+=(-DKVIKKARI_TESTS=ON)
    shift
  elif [ ! -f "$build/CMakeCache.txt" ]; then
    options+=(-DKVIKKARI_TESTS=OFF)
  fi
  [ $# -gt 0 ] || { echo "usage: scripts/build.sh [--tests] <target>..." >&2; exit 2; }
  mkdir -p "$build"
  echo "building $* in $build (a few minutes the first time)" >&2
  # shellcheck disable=SC2016 # expanded by the inner bash
  in_own_group bash -c '
    set -o pipefail
    root=$1 build=$2 count=$3
    shift 3
    options=("${@:1:count}")
    shift "$count"
    { cmake -S "$root" -B "$build" "${options[@]}" --log-level=WARNING &&
      cmake --build "$build" -j"$(nproc)" --target "$@"; } 2>&1 | tee "$build/build.log" |
      { grep --line-buffered -E "^\[ *[0-9]+%\] (Building|Linking)" >&2; true; }
  ' build "$root" "$build" "${#options[@]}" "${options[@]}" "$@" || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$build/build.log" >&2
    echo "the build failed (see above)" >&2
    exit 1
  fi
}

# in_own_group <command>...: runs the command in a process group of its own
# and returns its status. A signal to this script (Ctrl-C, SIGTERM, a closed
# terminal) ends the command's whole group at once (a build's compilers, a
# test run's tests) and then the script, with the signal's status.
in_own_group() {
  local pid status=0 stop
  setsid -w "$@" &
  pid=$!
  # The traps run while this function waits, so they name the group by value.
  printf -v stop 'stop_group %q' "$pid"
  # shellcheck disable=SC2064 # fixed now, on purpose
  trap "$stop 130" INT
  # shellcheck disable=SC2064 # fixed now, on purpose
  trap "$stop 143" TERM
  # shellcheck disable=SC2064 # fixed now, on purpose
  trap "$stop 129" HUP
  wait "$pid" || status=$?
  trap - INT TERM HUP
  return "$status"
}

# stop_group <leader> <status>: a signal came; the group is ended and the
# script with it.
stop_group() {
  kill -TERM -- "-$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  exit "$2"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  build_tree "$@"
fi
