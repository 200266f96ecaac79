#!/usr/bin/env bash
# A shown high-score list always shows the table as it now stands: after a
# name is entered while it is shown, and after the file changed on disk. What
# it shows is compared with the same list opened afresh.
# Usage: tst_reallivelist.sh <program>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
open_work
write_low_table "$WORK/play/Parhaat.txt"
start_x
start_game "$PROGRAM" "$WORK/play"

# listed <shot>: the list as the screen shows it now, into <shot>.rgb.
listed() {
  shot "$1"
  list_pixels "$1" "$1.rgb"
}

show_list
listed before
[ "$(pixel before $((150 + 136 + 8)) $(($(client_top before) + 80 + 8)))" != 000000 ] || fail "the list is not shown"

# A game ends with the list shown (a press with no game running scores 0),
# and its result enters through the real name box.
enter_result Tuore
sleep 1
listed entered
cmp -s "$WORK/before.rgb" "$WORK/entered.rgb" && fail "the shown list still shows the table without the new name"
show_list
listed reopened
cmp -s "$WORK/entered.rgb" "$WORK/reopened.rgb" || fail "after a name was entered the shown list differs from the list opened again"

# The file is replaced on disk while the list is shown.
{
  for n in Uusi1 Uusi2 Uusi3 Uusi4 Uusi5 Uusi6 Uusi7 Uusi8 Uusi9 Uusi10; do printf '%s\r\n' "$n"; done
  for s in 500 400 300 200 100 90 80 70 60 50; do printf ' %s \r\n' "$s"; done
} >"$WORK/other.txt"
replace_table "$WORK/play/Parhaat.txt" "$WORK/other.txt"
changed=
for _ in $(seq 40); do
  sleep 0.5
  listed followed
  cmp -s "$WORK/reopened.rgb" "$WORK/followed.rgb" || { changed=1; break; }
done
[ -n "$changed" ] || fail "the shown list did not follow the file within 20 s"
sleep 1
listed followed
show_list
listed reopened
cmp -s "$WORK/followed.rgb" "$WORK/reopened.rgb" || fail "after the file changed the shown list differs from the list opened again"
quit_from_menu
wait_exit || fail "the game exited with an error: $(cat "$WORK/stderr.txt")"
cmp -s "$WORK/play/Parhaat.txt" "$WORK/other.txt" || fail "quitting did not keep the table on disk"
echo "real live list: ok"
