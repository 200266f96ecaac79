#!/usr/bin/env bash
# The X server going away (the session ends) loses no result already entered,
# and the next start is not kept out by what the dead game left behind.
# Usage: tst_realxgone.sh <program>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
open_work
write_low_table "$WORK/play/Parhaat.txt"
start_x
start_game "$PROGRAM" "$WORK/play"

enter_result Istunto
sleep 0.5
kill "$XVFB_PID"
wait "$XVFB_PID" 2>/dev/null || true
# How a game without its display ends is not asked here; only that it ends.
wait_exit || true
expect_entry "$WORK/play/Parhaat.txt" 1 Istunto
expect_entry "$WORK/play/Parhaat.txt" 2 Aaro -1

# A new session: the dead game's lock and socket do not stop the next start.
start_x
start_game "$PROGRAM" "$WORK/play"
quit_from_menu
wait_exit || fail "the game exited with an error"
expect_entry "$WORK/play/Parhaat.txt" 1 Istunto
echo "real X gone: ok"
