#!/usr/bin/env bash
# The kind of window the game is, as the window manager reads it from the X server: a window of
# its own (not transient for another, not override-redirect), without a frame, typed a dialog
# behind KDE's override, kept out of the task bar and the pager. The stand-in the real-window tests
# play (xgame) shows exactly what the program does.
# Usage: tst_realkind.sh <program> <xgame program>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
XGAME=$2
open_work
start_x

# kind <program> <file>: what the window manager reads of the window's kind, one property a line
# (the hidden leader window's id aside).
kind() {
  start_game "$1" "$WORK/play" "$1"
  local p
  for p in _NET_WM_WINDOW_TYPE _NET_WM_STATE WM_TRANSIENT_FOR _MOTIF_WM_HINTS WM_HINTS \
    WM_NORMAL_HINTS WM_PROTOCOLS; do
    xprop -id "$GAME_WIN" "$p" | grep -v 'group leader'
  done >"$2"
  xwininfo -id "$GAME_WIN" | grep 'Override Redirect State' >>"$2"
  quit_from_menu
  wait_exit || fail "$1: the game exited with an error"
}

kind "$PROGRAM" "$WORK/program.txt"
expect_line() { # <line> <what>
  grep -qxF -- "$1" "$WORK/program.txt" || fail "$2: $(cat "$WORK/program.txt")"
}
expect_line '_NET_WM_WINDOW_TYPE(ATOM) = _KDE_NET_WM_WINDOW_TYPE_OVERRIDE, _NET_WM_WINDOW_TYPE_DIALOG' \
  "not typed a dialog behind KDE's override"
grep -q '^_NET_WM_STATE(ATOM) = .*_NET_WM_STATE_SKIP_TASKBAR' "$WORK/program.txt" ||
  fail "not kept out of the task bar: $(cat "$WORK/program.txt")"
grep -q '^_NET_WM_STATE(ATOM) = .*_NET_WM_STATE_SKIP_PAGER' "$WORK/program.txt" ||
  fail "not kept out of the pager: $(cat "$WORK/program.txt")"
# A tool window is transient for Qt's hidden leader window.
expect_line 'WM_TRANSIENT_FOR:  not found.' "transient for another window"
# Flags: decorations given; decorations: none.
grep -q '^_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x[0-9a-f]*[2367abef], 0x[0-9a-f]*, 0x0,' "$WORK/program.txt" ||
  fail "not without a frame: $(cat "$WORK/program.txt")"
expect_line '  Override Redirect State: no' "left out of the window manager's hands"

kind "$XGAME" "$WORK/xgame.txt"
diff "$WORK/program.txt" "$WORK/xgame.txt" >"$WORK/diff.txt" ||
  fail "xgame's window is of another kind than the program's: $(cat "$WORK/diff.txt")"
echo "real kind: ok"
