#!/usr/bin/env bash
# A signal that ends the session (shutdown, logout, a closed terminal) ends the
# game cleanly: the result entered is in the file, status 0, nothing left over.
# Usage: tst_realsignal.sh <program> <TERM|HUP|INT>
. "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
PROGRAM=$1
SIGNAL=$2
open_work
write_low_table "$WORK/play/Parhaat.txt"
printf 'MThd\0\0\0\6broken' >"$WORK/play/Musa.mid"
start_x
# As from a terminal: a game started in the background of a script would
# ignore SIGINT, as it should.
set -m
start_game "$PROGRAM" "$WORK/play"

enter_result Signaali
kill -s "$SIGNAL" "$GAME_PID"
status=0
wait_exit || status=$?
[ "$status" -eq 0 ] || fail "SIG$SIGNAL: the game ended with status $status"
expect_entry "$WORK/play/Parhaat.txt" 1 Signaali
expect_entry "$WORK/play/Parhaat.txt" 2 Aaro -1
[ "$(wc -l <"$WORK/play/Parhaat.txt")" -eq 20 ] || fail "the file does not hold 20 lines"
[ ! -e "$WORK/play/.kvikkari.lock" ] || fail "the lock file was left behind"
# Only the tune's own complaint: no failure, no box.
[ "$(wc -l <"$WORK/stderr.txt")" -eq 1 ] || fail "standard error: $(cat "$WORK/stderr.txt")"

# The boxes: tst_realsignalboxes.sh.

# Started with the signal ignored (nohup, say), the game keeps running.
(trap '' "$SIGNAL" && cd "$WORK/play" && exec "$PROGRAM") 2>"$WORK/stderr.txt" &
GAME_PID=$!
game_window "started with SIG$SIGNAL ignored"
kill -s "$SIGNAL" "$GAME_PID"
sleep 1
kill -0 "$GAME_PID" 2>/dev/null || fail "SIG$SIGNAL ended a game started with it ignored"
other=TERM
[ "$SIGNAL" = TERM ] && other=HUP
kill -s "$other" "$GAME_PID"
wait_exit || fail "the game ended with an error"
echo "real signal $SIGNAL: ok"
