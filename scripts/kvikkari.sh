#!/usr/bin/env bash
# Starts the game in its play folder, where it keeps "Parhaat.txt" and finds
# "Musa.mid". The shipped files are copied only where the folder lacks them,
# so a player's table survives every rebuild and reinstall. The options after
# the two arguments go to the game.
# Usage: kvikkari.sh <program> <folder of shipped files> [game option]...
set -euo pipefail
usage="usage: kvikkari.sh <program> <folder of shipped files> [game option]..."
program=${1:?$usage}
shipped=${2:?$usage}
shift 2

# Options are read by the game itself; --help, --version and a mistyped
# option are answered without a play folder being made or touched.
if [ $# -gt 0 ]; then
  status=0
  KVIKKARI_READ_OPTIONS_ONLY=1 "$program" "$@" || status=$?
  [ "$status" -eq 3 ] || exit "$status"
fi

# The XDG base directory rules: XDG_DATA_HOME counts only as an absolute path;
# a relative one is ignored, as is an empty one, and the default is used.
data=${XDG_DATA_HOME:-}
if [ "${data#/}" = "$data" ]; then
  if [ -z "${HOME:-}" ]; then
    echo "kvikkari: cannot find the play folder: neither HOME nor XDG_DATA_HOME is set" >&2
    exit 1
  fi
  data=$HOME/.local/share
fi
play="$data/kvikkari"
mkdir -p "$play"

# copy_in <name>: the shipped file goes into the play folder whole or not at
# all. It is copied beside its place, synced and only then given its name, so
# a full disk or a kill leaves no cut-off file, which would keep the whole one
# from ever coming. A copy that fails says so; the game starts all the same.
copy_in() {
  local tmp
  if tmp=$(mktemp "$play/.$1.XXXXXX"); then
    if cp -- "$shipped/$1" "$tmp" && sync -- "$tmp"; then
      # A link never replaces a file that came meanwhile (another start's
      # copy, or the game's first save); mv is for file systems without links.
      if ln -- "$tmp" "$play/$1" 2>/dev/null || [ -e "$play/$1" ] || mv -f -- "$tmp" "$play/$1"; then
        rm -f -- "$tmp" || true
        return 0
      fi
    fi
    rm -f -- "$tmp" || true
  fi
  echo "kvikkari: could not copy $1 into $play; the game starts without it" >&2 || true
}

for f in Parhaat.txt Musa.mid; do
  if [ ! -e "$play/$f" ] && [ -e "$shipped/$f" ]; then
    copy_in "$f"
  fi
done
cd "$play"
exec "$program" "$@"
