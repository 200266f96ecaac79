#!/usr/bin/env bash
# The real program under a real window manager: its place, no frame, no task
# bar entry, the keyboard at start and after every box, and Alt+Tab back to it.
# Usage: tst_windowmanager.sh <program> [window manager command, default openbox]
# By hand: tst_windowmanager.sh build/kvikkari "dbus-run-session kwin_x11"
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$(realpath "$1")
WM=${2:-openbox --config-file /etc/xdg/openbox/rc.xml}
open_work 'kill "${COVER_PID:-}" 2>/dev/null'
# Entries below zero: even a game of no points asks for a name.
write_low_table "$WORK/play/Parhaat.txt"
start_x

# shellcheck disable=SC2086
start_wm $WM
sleep 0.5

active_is() { # <window> <what>: waits until the window manager has focused it
  for _ in $(seq 100); do
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && return 0
    sleep 0.05
  done
  fail "$2: the active window is $(xdotool getactivewindow 2>/dev/null), not $1"
}

# No click: the window must own the keyboard as soon as it is there.
SETTLE=0.1 start_game "$PROGRAM" "$WORK/play"
xdotool key F1 1
wait_windows Kvikkari 2
# The score box and then the name box; after each the keys reach the game.
xdotool key Return
wait_windows "Olet yksi parhaista!" 1
xdotool key Return
wait_windows "Olet yksi parhaista!" 0
active_is "$GAME_WIN" "after the name box"

# cancelled_result <what>: a press with no game running scores 0; after its
# score box and its name box, cancelled, the keys reach the game again.
cancelled_result() {
  xdotool key 1
  wait_windows Kvikkari 2
  xdotool key Return
  wait_windows "Olet yksi parhaista!" 1
  xdotool key Escape
  wait_windows "Olet yksi parhaista!" 0
  active_is "$GAME_WIN" "$1"
}
cancelled_result "after the cancelled name box"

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
COVER_WIN=$(timeout 20 xdotool search --sync --onlyvisible --name "^Peitto\$" | sed -n 1p) ||
  fail "xmessage did not appear"
active_is "$COVER_WIN" "the covering window"
xdotool key alt+Tab
active_is "$GAME_WIN" "Alt+Tab"
cancelled_result "after the box over the raised window"
echo "window manager: ok"
