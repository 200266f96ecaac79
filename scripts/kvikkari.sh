#!/usr/bin/env bash
# Starts the game in its play folder, where it keeps "Parhaat.txt" and finds
# "Musa.mid". The shipped files are copied only where the folder lacks them,
# so a player's table survives every rebuild and reinstall.
# Usage: kvikkari.sh <program> <folder of shipped files>
set -euo pipefail
usage="usage: kvikkari.sh <program> <folder of shipped files>"
program=${1:?$usage}
shipped=${2:?$usage}
play="${XDG_DATA_HOME:-$HOME/.local/share}/kvikkari"
mkdir -p "$play"
for f in Parhaat.txt Musa.mid; do
  if [ ! -e "$play/$f" ] && [ -e "$shipped/$f" ]; then
    cp "$shipped/$f" "$play/$f"
  fi
done
cd "$play"
exec "$program"
