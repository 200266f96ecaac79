#!/usr/bin/env bash
# The real program under a real window manager: its place, no frame, no task
# bar entry, the keyboard at start and after every box, and Alt+Tab back to it.
# Usage: tst_windowmanager.sh <program> [window manager command, default openbox]
# By hand: tst_windowmanager.sh build/kvikkari "dbus-run-session kwin_x11"
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/xsession.sh"
PROGRAM=$(realpath "$1")
WM=${2:-openbox --config-file /etc/xdg/openbox/rc.xml}
WORK=$(mktemp -d)
trap 'kill "${COVER_PID:-}" "${WM_PID:-}" 2>/dev/null; cleanup' EXIT
mkdir -p "$WORK/play"
# Entries below zero: even a game of no points asks for a name.
{
  for n in A B C D E F G H I J; do printf '%s\r\n' "$n"; done
  for _ in $(seq 10); do printf ' -1 \r\n'; done
} >"$WORK/play/Parhaat.txt"
start_x

$WM >"$WORK/wm.txt" 2>&1 &
WM_PID=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "the window manager did not start"
sleep 0.5

active_is() { # <window> <what>: waits until the window manager has focused it
  for _ in $(seq 100); do
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && return 0
    sleep 0.05
  done
  fail "$2: the active window is $(xdotool getactivewindow 2>/dev/null), not $1"
}

export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
(cd "$WORK/play" && exec "$PROGRAM") 2>"$WORK/stderr.txt" &
GAME_PID=$!
GAME_WIN=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kvikkari$' | head -n1) ||
  fail "the window did not appear"
# No click: the window must own the keyboard as soon as it is there.
sleep 0.1
xdotool key F1 1
wait_windows Kvikkari 2
# The score box and then the name box; after each the keys reach the game.
xdotool key Return
wait_windows "Olet yksi parhaista!" 1
xdotool key Return
wait_windows "Olet yksi parhaista!" 0
active_is "$GAME_WIN" "after the name box"
xdotool key 1
wait_windows Kvikkari 2
xdotool key Return
wait_windows "Olet yksi parhaista!" 1
xdotool key Escape
wait_windows "Olet yksi parhaista!" 0
active_is "$GAME_WIN" "after the cancelled name box"

eval "$(xdotool getwindowgeometry --shell "$GAME_WIN")"
[ "$X,$Y,$WIDTH,$HEIGHT" = "150,130,454,276" ] || fail "window at $X,$Y size ${WIDTH}x$HEIGHT"
extents=$(xprop -id "$GAME_WIN" _NET_FRAME_EXTENTS)
case "$extents" in
*"= 0, 0, 0, 0" | *"not found"*) ;;
*) fail "the window has a frame: $extents" ;;
esac
# Its outermost ancestor below the root covers exactly the window: no frame.
frame=$GAME_WIN
while :; do
  parent=$(xwininfo -children -id "$frame" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
  root=$(xwininfo -children -id "$frame" | sed -n 's/^ *Root window id: \(0x[0-9a-f]*\).*/\1/p')
  [ "$parent" = "$root" ] && break
  frame=$parent
done
fw=$(xwininfo -id "$frame" | sed -n 's/^ *Width: //p')
fh=$(xwininfo -id "$frame" | sed -n 's/^ *Height: //p')
[ "$fw,$fh" = "454,276" ] || fail "the frame around the window is ${fw}x$fh"
state=$(xprop -id "$GAME_WIN" _NET_WM_STATE)
case "$state" in
*_NET_WM_STATE_SKIP_TASKBAR*) ;;
*) fail "not kept out of the task bar: $state" ;;
esac
case "$state" in
*_NET_WM_STATE_SKIP_PAGER*) ;;
*) fail "not kept out of the pager: $state" ;;
esac

# Another window covers the game; Alt+Tab brings the game back, keys and all.
xmessage -title Peitto -geometry 500x320+100+100 "Toinen ikkuna" &
COVER_PID=$!
COVER_WIN=$(timeout 20 xdotool search --sync --onlyvisible --name "^Peitto\$" | head -n1) ||
  fail "xmessage did not appear"
active_is "$COVER_WIN" "the covering window"
xdotool key alt+Tab
active_is "$GAME_WIN" "Alt+Tab"
xdotool key 1
wait_windows Kvikkari 2
xdotool key Return
wait_windows "Olet yksi parhaista!" 1
xdotool key Escape
wait_windows "Olet yksi parhaista!" 0
active_is "$GAME_WIN" "after the box over the raised window"
echo "window manager: ok"
