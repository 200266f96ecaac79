#!/usr/bin/env bash
# A table replaced on disk while the game runs (a restore from a backup) is
# the one a result is judged against and enters, and the one the list shows.
# Usage: tst_realrestoredtable.sh <program> <assets folder>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
ASSETS=$2
open_work
cp "$ASSETS/Parhaat.txt" "$WORK/play/Parhaat.txt" # the shipped table, 250 down to 30
write_low_table "$WORK/low.txt"
start_x
start_game "$PROGRAM" "$WORK/play"

replace_table "$WORK/play/Parhaat.txt" "$WORK/low.txt"
show_list
shot restored
# A press with no game running scores 0: the restored table takes it.
xdotool key 1
wait_windows Kvikkari 2
xdotool key Return
wait_windows "Olet yksi parhaista!" 1
xdotool type --delay 20 Palautus
xdotool key Return
wait_windows "Olet yksi parhaista!" 0
quit_from_menu
wait_exit || fail "the game exited with an error: $(cat "$WORK/stderr.txt")"
expect_entry "$WORK/play/Parhaat.txt" 1 Palautus 0
expect_entry "$WORK/play/Parhaat.txt" 2 Aaro -1
expect_entry "$WORK/play/Parhaat.txt" 10 Iivo -1

# The list shown after the restore is the one a start on the restored table
# shows.
mkdir "$WORK/fresh"
cp "$WORK/low.txt" "$WORK/fresh/Parhaat.txt"
start_game "$PROGRAM" "$WORK/fresh"
show_list
shot fresh
list_pixels restored restored.rgb
list_pixels fresh fresh.rgb
[ "$(pixel fresh $((150 + 136 + 8)) $(($(client_top fresh) + 80 + 8)))" != 000000 ] || fail "the list is not shown"
cmp -s "$WORK/restored.rgb" "$WORK/fresh.rgb" || fail "the list shown after the restore is not the restored table"
echo "real restored table: ok"
