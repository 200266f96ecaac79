#!/usr/bin/env bash
# A signal that ends the session ends the game within 1 s with status 0, whatever box is open:
# the score, the name, a failed save (at quit, or after a result), the help menu, the list. What
# can be saved is saved as without a box: a result whose name box was open goes in unnamed.
# Usage: tst_realsignalboxes.sh <program> <TERM|HUP|INT>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
SIGNAL=$2
open_work 'stop_game_now; umount -l "$WORK/ro" 2>/dev/null'
mkdir -p "$WORK/ro"
write_low_table "$WORK/play/Parhaat.txt"
write_low_table "$WORK/ro/Parhaat.txt"
start_x
# As from a terminal: a game started in the background of a script would ignore SIGINT.
set -m

# ends <what>: the signal ends the game within 1 s, with status 0.
ends() {
  local from status
  from=$(now_ms)
  kill -s "$SIGNAL" "$GAME_PID"
  while kill -0 "$GAME_PID" 2>/dev/null; do
    [ $(($(now_ms) - from)) -lt 1000 ] || fail "$1: SIG$SIGNAL has not ended the game in 1 s"
    sleep 0.05
  done
  status=0
  wait "$GAME_PID" || status=$?
  GAME_PID=
  [ "$status" -eq 0 ] || fail "$1: SIG$SIGNAL ended the game with status $status"
  echo "$1: SIG$SIGNAL ended the game in $(($(now_ms) - from)) ms"
}

# The score box.
start_game "$PROGRAM" "$WORK/play"
xdotool key 1
wait_windows Kvikkari 2
ends "score box"
expect_entry "$WORK/play/Parhaat.txt" 1 ""

# The name box.
start_game "$PROGRAM" "$WORK/play"
xdotool key 1
wait_windows Kvikkari 2
xdotool key Return
wait_windows "Olet yksi parhaista!" 1
ends "name box"
expect_entry "$WORK/play/Parhaat.txt" 2 ""

# The help menu, open down to its second line's own item.
start_game "$PROGRAM" "$WORK/play"
xdotool key alt+o
sleep 0.3
xdotool key Down Right
sleep 0.3
shot help
ends "help menu"

# The list of the best.
start_game "$PROGRAM" "$WORK/play"
xdotool key alt+p
sleep 0.3
xdotool key p
sleep 0.3
ends "list"
expect_entry "$WORK/play/Parhaat.txt" 3 Aaro -1

# A failed save tells the player in a box; a signal must not wait for its OK.
if mount --bind "$WORK/ro" "$WORK/ro" 2>/dev/null && mount -o remount,bind,ro "$WORK/ro" 2>/dev/null; then
  start_game "$PROGRAM" "$WORK/ro"
  quit_from_menu
  wait_windows Kvikkari 2
  ends "save failure at quit"
  grep -q "cannot save" "$WORK/stderr.txt" || fail "save failure at quit: standard error: $(cat "$WORK/stderr.txt")"

  start_game "$PROGRAM" "$WORK/ro"
  enter_result Nimi
  wait_windows Kvikkari 2
  ends "save failure after a result"
  umount "$WORK/ro"
else
  umount "$WORK/ro" 2>/dev/null || true
  echo "SKIP failed saves: this machine refuses the read-only bind mount"
fi
echo "real signal SIG$SIGNAL in boxes: ok"
