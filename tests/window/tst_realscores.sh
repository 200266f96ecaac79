#!/usr/bin/env bash
# A result entered through the real name box survives quitting and restarting.
# Usage: tst_realscores.sh <program>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
open_work
write_low_table "$WORK/play/Parhaat.txt"
# A broken tune must not stop the game.
printf 'MThd\0\0\0\6broken' >"$WORK/play/Musa.mid"
start_x
start_game "$PROGRAM" "$WORK/play"

xdotool key F1 1
wait_windows Kvikkari 2
xdotool key Return
wait_windows "Olet yksi parhaista!" 1
# Plain letters: xdotool types letters outside the keymap unreliably.
xdotool type --delay 20 'Pelaaja, "x" ja muut'
xdotool key Return
wait_windows "Olet yksi parhaista!" 0

xdotool key alt+p
sleep 0.3
xdotool key p
sleep 0.5
shot table
quit_from_menu
wait_exit || fail "the game exited with an error"

first=$(head -n1 "$WORK/play/Parhaat.txt")
[ "$first" = $'Pelaaja, "\r' ] || fail "first name saved as '$first'"
[ "$(sed -n 2p "$WORK/play/Parhaat.txt")" = $'Aaro\r' ] || fail "the old first entry did not move down"
[ "$(sed -n 11p "$WORK/play/Parhaat.txt")" = $' 0 \r' ] || fail "the score was not saved"
[ "$(wc -l <"$WORK/play/Parhaat.txt")" -eq 20 ] || fail "the file does not hold 20 lines"
cp "$WORK/play/Parhaat.txt" "$WORK/saved.txt"
[ "$(wc -l <"$WORK/stderr.txt")" -eq 1 ] && grep -q '^kvikkari: no music: Musa.mid is not a usable MIDI file' "$WORK/stderr.txt" ||
  fail "standard error: $(cat "$WORK/stderr.txt")"

# Started again, the table is read back and written unchanged.
start_game "$PROGRAM" "$WORK/play"
xdotool key alt+p
sleep 0.3
xdotool key p
sleep 0.5
shot again
quit_from_menu
wait_exit || fail "the game exited with an error"
cmp -s "$WORK/play/Parhaat.txt" "$WORK/saved.txt" || fail "the table changed on a run without a game"
echo "real scores: ok"
