#!/usr/bin/env bash
# A second start in the same play folder brings the running game to the front
# with the keyboard and ends with status 0; it touches neither the table nor
# the tune. A game in another play folder runs beside it.
# Usage: tst_realsecondstart.sh <program>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
open_work 'umount "$WORK/ro" 2>/dev/null'
mkdir -p "$WORK/other"
write_low_table "$WORK/play/Parhaat.txt"
write_low_table "$WORK/other/Parhaat.txt"
start_x
start_game "$PROGRAM" "$WORK/play"

enter_result Eka
sleep 0.5
cp "$WORK/play/Parhaat.txt" "$WORK/before.txt"

# Another window has the keyboard; the second start is the player's
# double-click on the menu entry, through another path to the same folder.
root=$(xwininfo -root | awk '/Window id:/ {print $4}')
xdotool windowfocus --sync "$root"
[ "$(focused_window)" != "$GAME_WIN" ] || fail "the game kept the keyboard"
ln -s "$WORK/play" "$WORK/link"
status=0
(cd "$WORK/link" && exec timeout 20 "$PROGRAM") 2>"$WORK/second.txt" || status=$?
[ "$status" -eq 0 ] || fail "the second start ended with status $status"
[ -s "$WORK/second.txt" ] && fail "the second start said: $(cat "$WORK/second.txt")"
[ "$(windows_named Kvikkari)" -eq 1 ] || fail "$(windows_named Kvikkari) windows after the second start"
kill -0 "$GAME_PID" 2>/dev/null || fail "the first game ended"
cmp -s "$WORK/play/Parhaat.txt" "$WORK/before.txt" || fail "the second start changed the table"
expect_entry "$WORK/play/Parhaat.txt" 1 Eka
[ -e "$WORK/play/.kvikkari.lock" ] || fail "no lock file in the play folder"
for _ in $(seq 50); do
  [ "$(focused_window)" = "$GAME_WIN" ] && break
  sleep 0.1
done
[ "$(focused_window)" = "$GAME_WIN" ] || fail "the running game did not get the keyboard"
# The keys reach it.
enter_result Toka

# Another play folder is another game.
game_beside "the game in the other folder" "$WORK/other"

xdotool windowfocus --sync "$GAME_WIN"
quit_from_menu
wait_exit || fail "the game exited with an error"
expect_entry "$WORK/play/Parhaat.txt" 1 Eka
expect_entry "$WORK/play/Parhaat.txt" 2 Toka
expect_entry "$WORK/play/Parhaat.txt" 3 Aaro -1
[ ! -e "$WORK/play/.kvikkari.lock" ] || fail "the lock file was left behind"

# A read-only play folder holds no lock file: the game plays all the same, says
# so once, and a second start there still finds it.
mkdir -p "$WORK/ro"
write_low_table "$WORK/ro/Parhaat.txt"
if mount --bind "$WORK/ro" "$WORK/ro" 2>/dev/null && mount -o remount,bind,ro "$WORK/ro" 2>/dev/null; then
  start_game "$PROGRAM" "$WORK/ro"
  grep -q "cannot lock" "$WORK/stderr.txt" || fail "no word of the missing lock: $(cat "$WORK/stderr.txt")"
  status=0
  (cd "$WORK/ro" && exec timeout 20 "$PROGRAM") 2>"$WORK/second.txt" || status=$?
  [ "$status" -eq 0 ] || fail "the second start in a read-only folder ended with status $status"
  [ "$(windows_named Kvikkari)" -eq 1 ] || fail "$(windows_named Kvikkari) windows in a read-only folder"
  kill -TERM "$GAME_PID"
  wait_exit || fail "the game in a read-only folder ended with an error"
  umount "$WORK/ro"
else
  umount "$WORK/ro" 2>/dev/null || true
  echo "SKIP read-only play folder: this machine refuses the bind mount"
fi
echo "real second start: ok"
