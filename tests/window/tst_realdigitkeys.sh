#!/usr/bin/env bash
# A key is a digit key when the keyboard's layout puts the digit on it, read
# from the X server's keymap as it is now: a letter mapped to the top row's
# codes presses nothing, a key that carries 1 on its second level is 1.
# Usage: tst_realdigitkeys.sh <kvikkari program>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
open_work
write_table "$WORK/play/Parhaat.txt" 100
start_x
start_game "$PROGRAM" "$WORK/play"

# Letters where the digits 1 and 2 usually are, as a virtual keyboard's
# keymap may put them: typing "te" opens no score box.
xmodmap -e "keycode 10 = t T" -e "keycode 11 = e E"
sleep 0.5
xdotool type --delay 50 "tete"
sleep 1
[ "$(windows_named Kvikkari)" -eq 1 ] || fail "letters on the top row's codes pressed a button"

# As on a French layout: & with 1 above it. The & key is the digit 1: a
# press while no game runs opens the score box.
xmodmap -e "keycode 10 = ampersand 1 ampersand 1"
sleep 0.5
xdotool key ampersand
wait_windows Kvikkari 2
xdotool key Return
wait_windows Kvikkari 1
echo "real digit keys: ok"
