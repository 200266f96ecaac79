#!/usr/bin/env bash
# Where the window opens: X11 whenever an X display answers, also beside a
# Wayland compositor; native Wayland when only a compositor is there; one
# clear line and status 1 when there is no display at all. The player's own
# QT_QPA_PLATFORM always wins.
# Usage: tst_displays.sh <program>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$(realpath "$1")
open_work 'kill "${WESTON_PID:-}" 2>/dev/null; [ -n "${XVFB_PID:-}" ] && kill -CONT "$XVFB_PID" 2>/dev/null'
{
  for n in A B C D E F G H I J; do printf '%s\r\n' "$n"; done
  for s in $(seq 10 -1 1); do printf ' %d \r\n' "$s"; done
} >"$WORK/play/Parhaat.txt"
table=$(md5sum <"$WORK/play/Parhaat.txt")
unset WAYLAND_DISPLAY WAYLAND_SOCKET QT_QPA_PLATFORM

# no_display <what> [env assignments...]: the game refuses to start, says why
# in one line and leaves the play folder as it was.
no_display() {
  local what=$1
  shift
  local rc=0
  (cd "$WORK/play" && exec env "$@" timeout 20 "$PROGRAM") >"$WORK/out.txt" 2>"$WORK/err.txt" || rc=$?
  [ "$rc" -eq 1 ] || fail "$what: exit status $rc, stderr: $(cat "$WORK/err.txt")"
  [ "$(wc -l <"$WORK/err.txt")" -eq 1 ] && grep -q '^kvikkari: no display' "$WORK/err.txt" ||
    fail "$what: stderr: $(cat "$WORK/err.txt")"
  [ ! -s "$WORK/out.txt" ] || fail "$what: standard output: $(cat "$WORK/out.txt")"
  [ "$(ls -A "$WORK/play")" = Parhaat.txt ] || fail "$what: play folder holds $(ls -A "$WORK/play")"
  [ "$(md5sum <"$WORK/play/Parhaat.txt")" = "$table" ] || fail "$what: the table changed"
}

# A display number nobody serves.
silent=99
while [ -e "/tmp/.X11-unix/X$silent" ] || [ -e "/tmp/.X$silent-lock" ]; do silent=$((silent + 1)); done

no_display "no DISPLAY" -u DISPLAY
no_display "a DISPLAY that does not answer" DISPLAY=":$silent"
no_display "the player's xcb without an X server" -u DISPLAY QT_QPA_PLATFORM=xcb
no_display "a WAYLAND_DISPLAY without a compositor" -u DISPLAY WAYLAND_DISPLAY=nobody-here

# A stopped X server takes the connection and never answers.
start_x
kill -STOP "$XVFB_PID"
no_display "a stopped X server" DISPLAY="$DISPLAY"
kill -CONT "$XVFB_PID"
kill "$XVFB_PID"
wait "$XVFB_PID" 2>/dev/null || true
XVFB_PID=
unset DISPLAY

# The player's own platform wins, and needs no display at all.
(cd "$WORK/play" && exec env -u DISPLAY QT_QPA_PLATFORM=offscreen "$PROGRAM") 2>"$WORK/err.txt" &
GAME_PID=$!
sleep 2
kill -0 "$GAME_PID" 2>/dev/null || fail "offscreen: the game ended: $(cat "$WORK/err.txt")"
kill "$GAME_PID"
wait "$GAME_PID" 2>/dev/null || true
GAME_PID=

# A Wayland compositor of its own, drawing with the CPU so that its screen can
# be read back, and with the debug extension that its screenshooter needs.
# Newer Westons spell --use-pixman as --renderer=pixman.
renderer=--use-pixman
case $(weston --help 2>&1) in *--renderer=*) renderer=--renderer=pixman ;; esac
weston --backend=headless-backend.so --socket=kvikkari-test --idle-time=0 \
  --no-config "$renderer" --debug >"$WORK/weston.txt" 2>&1 &
WESTON_PID=$!
for _ in $(seq 100); do
  [ -S "$XDG_RUNTIME_DIR/kvikkari-test" ] && break
  sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/kvikkari-test" ] || fail "weston did not start: $(cat "$WORK/weston.txt")"
export WAYLAND_DISPLAY=kvikkari-test
# As in a Plasma session, where Qt on its own would pick native Wayland.
export XDG_SESSION_TYPE=wayland

# wayland_window_shown: whether Weston's screen shows the game's four
# coloured squares, each whole (45x45 pixels, at least three quarters of
# them); nothing else on Weston's desktop has these pure colours. The window
# is looked at, as a player would, so no client's debug output is read.
wayland_window_shown() {
  local shots=$WORK/shots
  rm -rf "$shots"
  mkdir -p "$shots"
  (cd "$shots" && weston-screenshooter) >"$WORK/screenshooter.txt" 2>&1 && [ -n "$(ls "$shots")" ] ||
    fail "weston-screenshooter: $(cat "$WORK/screenshooter.txt")"
  /usr/bin/convert "$shots"/*.png -alpha off -depth 8 -format %c histogram:info:- |
    awk '/ #(FF0000|FFFF00|00FF00|0000FF) / && $1 + 0 >= 1500 { n++ } END { exit n != 4 }'
}

# wait_wayland_window <what>: the game's window shows on Weston within 20 s.
wait_wayland_window() {
  for _ in $(seq 40); do
    wayland_window_shown && return 0
    kill -0 "$GAME_PID" 2>/dev/null || fail "$1: the game ended: $(head -5 "$WORK/wayland.txt")"
    sleep 0.5
  done
  fail "$1: no Wayland window was shown: $(head -5 "$WORK/wayland.txt")"
}

# The squares are not there before the game starts, or seeing them proves nothing.
! wayland_window_shown || fail "Weston's screen shows the squares before the game starts"

# Weston alone: the game opens a native Wayland window and quits on request.
(cd "$WORK/play" && exec env -u DISPLAY "$PROGRAM") 2>"$WORK/wayland.txt" &
GAME_PID=$!
wait_wayland_window "under Weston"
kill -TERM "$GAME_PID"
rc=0
wait "$GAME_PID" || rc=$?
# SIGTERM ends the game cleanly, as closing its window does.
[ "$rc" -eq 0 ] || fail "under Weston the game ended with status $rc"
GAME_PID=
if grep -v '^kvikkari: no music' "$WORK/wayland.txt" | grep . >/dev/null; then
  fail "under Weston: $(head -5 "$WORK/wayland.txt")"
fi
# Gone with the game, so that the next look sees a new window.
gone=
for _ in $(seq 20); do
  wayland_window_shown || { gone=1; break; }
  sleep 0.5
done
[ -n "$gone" ] || fail "the game's window stays on Weston's screen after the game ended"

# An X display too: the game prefers it, so the window stands where it should.
start_x
start_game "$PROGRAM" "$WORK/play"
eval "$(xdotool getwindowgeometry --shell "$GAME_WIN")"
[ "$X,$Y,$WIDTH,$HEIGHT" = "150,130,454,276" ] || fail "beside Weston: window at $X,$Y size ${WIDTH}x$HEIGHT"
! wayland_window_shown || fail "beside Weston: a Wayland window opened as well"
kill "$GAME_PID"
wait "$GAME_PID" 2>/dev/null || true
GAME_PID=

# The player asks for Wayland: no X window appears, a Wayland one does.
(cd "$WORK/play" && exec env QT_QPA_PLATFORM=wayland "$PROGRAM") 2>"$WORK/wayland.txt" &
GAME_PID=$!
wait_wayland_window "QT_QPA_PLATFORM=wayland"
[ "$(windows_named Kvikkari)" -eq 0 ] || fail "QT_QPA_PLATFORM=wayland: an X window appeared"
echo "displays: ok"
