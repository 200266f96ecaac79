#!/usr/bin/env bash
# The README's commands as a newcomer types them, run in this clone, as root,
# each package built once:
#   package  the package steps (build, install with apt), then the installed
#            game as the desktop's menu starts it (the desktop entry's Exec),
#            with a fresh HOME: its window with its pictures, SIGTERM ends it;
#            then purge. The .deb stays beside the clone for the suite;
#   test     bash scripts/test.sh: the set-up, the build and every test; its
#            package check reads the .deb that the package steps just built
#            rather than building the same package again;
#   play     bash scripts/play.sh, under a private X server with a fresh HOME:
#            the window comes, the play folder holds the table and the tune,
#            and SIGTERM ends the game with status 0; after the suite it
#            builds nothing new, as it shares the suite's build folder;
#   bench    bash scripts/bench.sh --quick: every figure line is printed.
# The play, package and bench parts are smoke runs: they check that the
# commands work, not their speed. At the end one line gives each part's time.
# Needs root: it installs the package and purges it again.
# Usage: scripts/test-readme.sh [package|test|play|bench]...   (all four if none)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
CLONE=$PWD
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(package test play bench)
for part in "${parts[@]}"; do
  case $part in
  package | test | play | bench) ;;
  *) echo "usage: scripts/test-readme.sh [package|test|play|bench]...   (all four if none)" >&2; exit 2 ;;
  esac
done
# The set-up first: the private X server below needs Xvfb, the checks xdotool
# and ImageMagick.
bash scripts/deps.sh test
times=("set-up $SECONDS s")
# What the suite must see as the caller had it, not as the parts here set it.
CALLER_ENV=(env -u HOME -u DISPLAY -u XDG_RUNTIME_DIR -u XDG_DATA_HOME)
for name in HOME DISPLAY XDG_RUNTIME_DIR XDG_DATA_HOME; do
  if [ -n "${!name+set}" ]; then CALLER_ENV+=("$name=${!name}"); fi
done
. tests/window/xsession.sh
# in_own_group: the suite runs in a process group of its own, which a signal
# here ends with it.
. scripts/build.sh
open_work
start_x
DEB=

say() { echo "test-readme: $* ($SECONDS s)"; }

# fresh_home <name>: a home folder no start has seen, with no XDG_DATA_HOME.
fresh_home() {
  export HOME=$WORK/$1
  unset XDG_DATA_HOME
  mkdir -p "$HOME"
  PLAY=$HOME/.local/share/kvikkari
}

# The play folder holds the shipped files, the window its pictures, and
# SIGTERM ends the game with status 0.
played() { # <what>
  for f in Parhaat.txt Musa.mid; do
    cmp -s "$PLAY/$f" "$CLONE/assets/$f" || fail "$1: the play folder $PLAY lacks the shipped $f"
  done
  shot "$2"
  local top
  top=$(client_top "$2")
  expect_pixel "$2" $((150 + 80 + 24)) $((top + 48)) ff0000 "$1: the red square Nappi1"
  expect_pixel "$2" $((150 + 320 + 24)) $((top + 48)) 0000ff "$1: the blue square Nappi4"
  kill -TERM "$GAME_PID"
  wait_exit || fail "$1: SIGTERM ended the game with status $?"
  GAME_PID=
}

for part in "${parts[@]}"; do
  part_start=$SECONDS
  case $part in
  test)
    say "bash scripts/test.sh"
    package_env=()
    [ -n "$DEB" ] && package_env=(KVIKKARI_PACKAGE_DEB="$DEB" KVIKKARI_PACKAGE_LOG="$WORK/package-build.log")
    status=0
    in_own_group "${CALLER_ENV[@]}" "${package_env[@]}" bash scripts/test.sh || status=$?
    [ "$status" -eq 0 ] || fail "bash scripts/test.sh ended with status $status"
    say "bash scripts/test.sh: ok"
    ;;
  play)
    say "bash scripts/play.sh"
    fresh_home play-home
    bash scripts/play.sh >"$WORK/stdout.txt" 2>"$WORK/stderr.txt" &
    # play.sh ends in the game itself (exec), so its process is the game's.
    GAME_PID=$!
    # play.sh builds first: up to 40 minutes on a slow machine.
    WINDOW_WAIT=2400 SETTLE=1 game_window "bash scripts/play.sh"
    sed 's/^/  /' "$WORK/stdout.txt" "$WORK/stderr.txt"
    played "bash scripts/play.sh" play
    say "bash scripts/play.sh: ok"
    ;;
  bench)
    say "bash scripts/bench.sh --quick"
    status=0
    bash scripts/bench.sh --quick >"$WORK/bench.txt" 2>"$WORK/bench-err.txt" || status=$?
    [ "$status" -eq 0 ] ||
      { cat "$WORK/bench-err.txt"; fail "bash scripts/bench.sh --quick ended with status $status"; }
    sed 's/^/  /' "$WORK/bench.txt"
    for want in '^without music: processor share' '^without music: turn length error' \
      '^without music: peak resident memory' '^with music, .*: processor share' \
      '^start-up to first painted frame: game' '^start-up of the game, ms per step' \
      '^start-up parts, each alone' '^music through PulseAudio at [0-9]+ Hz, .*: game' \
      '^music through PipeWire at [0-9]+ Hz, .*: game' '^music through PulseAudio, .*: sound server' \
      '^music through PulseAudio, .*: the music.s share of peak memory' \
      '^music through PulseAudio, .*: first sound on the sink' \
      '^music through PulseAudio, .*: where the tune starts over, -?[0-9]+ frames' \
      '^music through PipeWire, .*: where the tune starts over, -?[0-9]+ frames'; do
      grep -qE "$want" "$WORK/bench.txt" || fail "bench.sh --quick printed no line /$want/"
    done
    ! grep -E 'not measured|no figures' "$WORK/bench.txt" || fail "bench.sh --quick left figures out"
    say "bash scripts/bench.sh --quick: ok"
    ;;
  package)
    say "the package steps"
    bash scripts/deps.sh package >/dev/null || fail "bash scripts/deps.sh package"
    rm -f ../kvikkari_*.deb
    dpkg-buildpackage -us -uc -b >"$WORK/package-build.log" 2>&1 ||
      { tail -n 40 "$WORK/package-build.log"; fail "dpkg-buildpackage -us -uc -b"; }
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q ../kvikkari_*.deb >"$WORK/apt.log" 2>&1 ||
      { tail -n 20 "$WORK/apt.log"; fail "apt-get install ../kvikkari_*.deb"; }
    # The suite's package check reads this one .deb (and its build log).
    debs=("$CLONE"/../kvikkari_*.deb)
    DEB=$(readlink -f "${debs[0]}")
    # As the menu starts it: the desktop entry's Exec, found on the PATH of a session.
    entry=/usr/share/applications/io.github.kvikkari.Kvikkari.desktop
    exec_line=$(sed -n 's/^Exec=//p' "$entry")
    [ -n "$exec_line" ] || fail "the installed desktop entry has no Exec"
    fresh_home package-home
    read -ra command <<<"$exec_line"
    (exec env PATH=/usr/local/bin:/usr/bin:/bin:/usr/games "${command[@]}") 2>"$WORK/stderr.txt" &
    GAME_PID=$!
    WINDOW_WAIT=60 SETTLE=1 game_window "the installed game ($exec_line)"
    played "the installed game ($exec_line)" installed
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q kvikkari >"$WORK/apt.log" 2>&1 ||
      { tail -n 20 "$WORK/apt.log"; fail "apt-get purge kvikkari"; }
    [ ! -e /usr/games/kvikkari ] || fail "apt-get purge left /usr/games/kvikkari"
    say "the package steps: ok"
    ;;
  esac
  times+=("$part $((SECONDS - part_start)) s")
done
say "all ok"
# One line, for .ci/run's summary.
echo "test-readme: times: $(IFS=,; echo "${times[*]}" | sed 's/,/, /g')"
