#!/usr/bin/env bash
# The command line as a Linux user meets it, on the program and through the
# installed launcher: --help and --version answer on standard output and end
# with status 0, an unknown option or a stray argument is named on standard
# error with the usage and ends with status 2, and none of them opens a
# window or makes or touches a file. Qt's own options still reach Qt.
# Usage: tst_realcommandline.sh <program> <source folder> <build folder>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
ROOT=$2
BUILD=$3
open_work
cmake --install "$BUILD" --prefix "$WORK/inst" >"$WORK/install.txt" 2>&1 ||
  fail "cmake --install: $(cat "$WORK/install.txt")"
LAUNCHER=$WORK/inst/games/kvikkari
# The version is stated once, in debian/changelog.
# The version is stated once, in debian/changelog: its upstream part, without
# an epoch or Debian's revision.
VERSION=$(sed -n '1s/^kvikkari (\([0-9]*:\)\{0,1\}\([^)-]*\).*/\2/p' "$ROOT/debian/changelog")
[ -n "$VERSION" ] || fail "no version in debian/changelog"
start_x
export HOME=$WORK/home XDG_DATA_HOME=
mkdir -p "$HOME"

# holds <file> <pattern>: a line of the file matches, or the file is empty
# when the pattern is "nothing".
holds() { if [ "$2" = nothing ]; then [ ! -s "$1" ]; else grep -qE "$2" "$1"; fi; }

# answer <what> <expected status> <stdout pattern> <stderr pattern> <command...>:
# run in the empty play folder, with a display at hand that must stay unused.
answer() {
  local what=$1 want=$2 out=$3 err=$4 status=0
  shift 4
  (cd "$WORK/play" && exec timeout 20 "$@") >"$WORK/out.txt" 2>"$WORK/err.txt" || status=$?
  [ "$status" -eq "$want" ] || fail "$what: status $status, not $want: $(cat "$WORK/err.txt")"
  holds "$WORK/out.txt" "$out" || fail "$what: standard output is not /$out/: $(cat "$WORK/out.txt")"
  holds "$WORK/err.txt" "$err" || fail "$what: standard error is not /$err/: $(cat "$WORK/err.txt")"
  [ -z "$(ls -A "$WORK/play")" ] || fail "$what: the folder it ran in now holds $(ls -A "$WORK/play")"
  [ -z "$(ls -A "$HOME")" ] || fail "$what: the home folder now holds $(cd "$HOME" && find .)"
  [ -z "$(xdotool search --name '^Kvikkari' 2>/dev/null)" ] || fail "$what: a window opened"
}

USAGE='^Usage: kvikkari'
for run in program launcher; do
  if [ $run = program ]; then cmd=("$PROGRAM"); else cmd=("$LAUNCHER"); fi
  while IFS='|' read -r args want out err; do
    read -ra argv <<<"$args"
    answer "$run $args" "$want" "$out" "$err" "${cmd[@]}" "${argv[@]}"
  done <<EOF2
--help|0|$USAGE|nothing
-h|0|--version|nothing
--version|0|^kvikkari $VERSION\$|nothing
-v|0|^kvikkari $VERSION\$|nothing
-platform offscreen --version|0|^kvikkari $VERSION\$|nothing
-platform=offscreen|2|nothing|^kvikkari: write Qt's option as two words: -platform offscreen
--display=:9|2|nothing|^kvikkari: write Qt's option as two words: -display :9
--bogus|2|nothing|^kvikkari: .*bogus
--bogus|2|nothing|$USAGE
stray|2|nothing|^kvikkari: .*stray
--help extra|2|nothing|^kvikkari: .*extra
EOF2
done

# An answer that cannot be written is no answer: a full disk or a closed
# standard output ends with status 1 and says so.
for out in /dev/full closed; do
  status=0
  if [ $out = closed ]; then
    (cd "$WORK/play" && exec "$PROGRAM" --version) >&- 2>"$WORK/err.txt" || status=$?
  else
    (cd "$WORK/play" && exec "$PROGRAM" --help) >$out 2>"$WORK/err.txt" || status=$?
  fi
  [ "$status" -eq 1 ] && grep -q '^kvikkari: cannot write to standard output' "$WORK/err.txt" ||
    fail "an answer into $out: status $status, $(cat "$WORK/err.txt")"
done

# A player who asks for Wayland alone is told about Wayland, not about the X
# display that answers.
status=0
env -u WAYLAND_DISPLAY -u WAYLAND_SOCKET "$PROGRAM" -platform wayland 2>"$WORK/err.txt" || status=$?
[ "$status" -eq 1 ] && grep -q 'WAYLAND_DISPLAY is not set' "$WORK/err.txt" &&
  ! grep -q 'X display' "$WORK/err.txt" || fail "-platform wayland with no compositor: $(cat "$WORK/err.txt")"

# Qt's own options pass through the launcher to Qt: with no DISPLAY at all,
# -display names the X server the window opens on.
X=$DISPLAY
(cd "$WORK" && exec env -u DISPLAY -u WAYLAND_DISPLAY "$LAUNCHER" -display "$X") 2>"$WORK/stderr.txt" &
GAME_PID=$!
game_window "the launcher with -display"
[ -s "$WORK/home/.local/share/kvikkari/Parhaat.txt" ] || fail "the game started without its play folder"
kill -TERM "$GAME_PID"
wait "$GAME_PID" || fail "the game ended with status $? after SIGTERM"
GAME_PID=
echo "real command line: ok"
