#!/usr/bin/env bash
# A start that meets a game on its way out ends with a game running. On a full disk the quit's
# box "Tuloksia ei voitu tallentaa..." stands; a second start then waits, opening nothing of its
# own, and once OK ends the first game it plays, as the folder's game. A start that gave up on
# the ending game while it was briefly stopped waits likewise once it hears it is ending; of two
# waiting starts one plays and the other brings that game forward and ends.
# Usage: tst_realstartwhileending.sh <program>
# Exits 77 (skipped) only when this machine refuses the tmpfs mount.
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
SECOND_PID=
THIRD_PID=
open_work '[ -n "$SECOND_PID" ] && kill "$SECOND_PID" 2>/dev/null; [ -n "$THIRD_PID" ] && kill "$THIRD_PID" 2>/dev/null; stop_game_now; umount -l "$DISK" 2>/dev/null'
DISK=$WORK/play
if ! mount -t tmpfs -o size=64k tmpfs "$DISK" 2>"$WORK/mount.txt"; then
  echo "SKIP: this machine refuses a tmpfs mount ($(cat "$WORK/mount.txt"))"
  exit 77
fi
write_low_table "$DISK/Parhaat.txt"
start_x
start_game "$PROGRAM" "$DISK"
enter_result Eka
dd if=/dev/zero of="$DISK/filler" bs=4096 2>/dev/null && fail "the disk did not fill up"
quit_from_menu
wait_windows Kvikkari 2
box=$(box_window Kvikkari)
kill -0 "$GAME_PID" 2>/dev/null || fail "the first game ended without its box"

# The ending game is briefly stopped: the second start gives up on it with its own box, and
# once the game goes on and answers that it is ending, that box goes and the start waits.
kill -STOP "$GAME_PID"
(cd "$DISK" && exec "$PROGRAM") 2>"$WORK/second.txt" &
SECOND_PID=$!
for _ in $(seq 100); do
  [ "$(windows_named Kvikkari)" -ge 3 ] && break
  sleep 0.1
done
[ "$(windows_named Kvikkari)" -eq 3 ] || fail "no box of the second start while the game is stopped: $(cat "$WORK/second.txt")"
kill -CONT "$GAME_PID"
for _ in $(seq 100); do
  [ "$(windows_named Kvikkari)" -eq 2 ] && break
  sleep 0.1
done
# A third start meanwhile waits too.
(cd "$DISK" && exec "$PROGRAM") 2>"$WORK/third.txt" &
THIRD_PID=$!
sleep 4
for pid in "$SECOND_PID" "$THIRD_PID"; do
  if ! kill -0 "$pid" 2>/dev/null; then
    status=0
    wait "$pid" || status=$?
    fail "a start ended with status $status while the first game was ending: $(cat "$WORK/second.txt" "$WORK/third.txt")"
  fi
done
[ "$(windows_named Kvikkari)" -eq 2 ] || fail "$(windows_named Kvikkari) windows while the starts wait"
[ "$(windows_named "Olet yksi parhaista!")" -eq 0 ] || fail "a name box came"

# OK in the first game's box: that game ends, one waiting start plays, and the other brings
# that game forward and ends with status 0.
rm -f "$DISK/filler"
xdotool windowfocus --sync "$box"
xdotool key Return
wait_exit || fail "the first game ended with an error"
GAME_PID=
for _ in $(seq 200); do
  kill -0 "$SECOND_PID" 2>/dev/null || { GAME_PID=$THIRD_PID; LOSER=$SECOND_PID; break; }
  kill -0 "$THIRD_PID" 2>/dev/null || { GAME_PID=$SECOND_PID; LOSER=$THIRD_PID; break; }
  sleep 0.1
done
[ -n "$GAME_PID" ] || fail "20 s after the first game ended both waiting starts still run; one should have brought the new game forward and ended"
SECOND_PID=$GAME_PID
THIRD_PID=
wait "$LOSER" || fail "the start that did not play ended with status $?: $(cat "$WORK/second.txt" "$WORK/third.txt")"
SECOND_PID=
game_window "the start that waited"
[ "$(windows_named Kvikkari)" -eq 1 ] || fail "$(windows_named Kvikkari) windows after the first game ended"
xdotool windowfocus --sync "$GAME_WIN"
# It is the folder's game: it plays and saves.
enter_result Toka
quit_from_menu
wait_exit || fail "the start that waited ended with an error: $(cat "$WORK/second.txt")"
GAME_PID=
expect_entry "$DISK/Parhaat.txt" 1 Eka
expect_entry "$DISK/Parhaat.txt" 2 Toka
echo "real start while ending: ok"
