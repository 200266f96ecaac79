#!/usr/bin/env bash
# Once the program is ending, nothing of the game runs behind the box that
# says the table could not be saved: no tick, no pop, no score message. The
# play folder is read-only, and the program ends in each of its three ways
# during a game: closed by the window system, "&Lopeta", and the 200th tick
# (after that game's score box).
# Usage: tst_realending.sh <xgame program> <xclose program>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
XCLOSE=$2
ending() {
  [ -n "${GAME_PID:-}" ] && kill "$GAME_PID" 2>/dev/null && wait "$GAME_PID" 2>/dev/null
  umount -l "$WORK/play" 2>/dev/null
}
open_work ending
write_table "$WORK/play/Parhaat.txt" 1000
cp "$WORK/play/Parhaat.txt" "$WORK/saved.txt"
# Tests run as root, for whom permission bits do not stop a write.
if ! mount --bind "$WORK/play" "$WORK/play" 2>/dev/null; then
  echo "SKIP: cannot bind-mount the play folder here"
  exit 77
fi
mount -o remount,bind,ro "$WORK/play" 2>/dev/null || { echo "SKIP: cannot make the play folder read-only"; exit 77; }
touch "$WORK/play/probe" 2>/dev/null && fail "the play folder is still writable"
start_x

# <how> [boxes before, 0 if not given]: the game is ending; after the boxes
# before it, one box, the save failure, must stay alone.
expect_one_box() {
  local first before=${2:-0}
  first=$(wait_line $((before + 1)) 60)
  case $first in "message: Tuloksia ei voitu tallentaa"*) ;; *) fail "$1: first box: $first" ;; esac
  wait_windows Kvikkari 2
  sleep 3
  [ "$(grep -c '^message: ' "$WORK/stdout.txt")" -eq $((before + 1)) ] || fail "$1: more boxes behind the failure: $(cat "$WORK/stdout.txt")"
  [ "$(windows_named Kvikkari)" -eq 2 ] || fail "$1: $(windows_named Kvikkari) windows named Kvikkari"
  [ "$(windows_named 'Olet yksi parhaista!')" -eq 0 ] || fail "$1: a name box opened"
  xdotool key Return
  wait_exit || fail "$1: the game exited with an error"
  cmp -s "$WORK/play/Parhaat.txt" "$WORK/saved.txt" || fail "$1: the table file changed"
}

# The pause after each pop lasts no time; the stand-in player hits every
# target while no box is open, so the game runs until it is ended.
start_game_with "$WORK/play" "$PROGRAM" --pace 0 0 --autoplay
xdotool key F1
sleep 1
"$XCLOSE" "$GAME_WIN" || fail "could not send WM_DELETE_WINDOW"
expect_one_box "closed by the window system"

start_game_with "$WORK/play" "$PROGRAM" --pace 0 0 --autoplay
xdotool key F1
sleep 1
xdotool key alt+p
quit_from_menu
expect_one_box "quit from the menu"

# The last tick ends the game as any game ends, with its score box (the
# result does not belong in a table of 1000s), and only then the program.
start_game_with "$WORK/play" "$PROGRAM" --pace 0 0 --autoplay
xdotool key F1
[ "$(wait_line 1 120)" = "message: Pisteesi: 199" ] || fail "the 200th tick: $(cat "$WORK/stdout.txt")"
wait_windows Kvikkari 2
xdotool key Return
expect_one_box "the 200th tick" 1
echo "real ending: ok"
