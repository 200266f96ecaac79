#!/usr/bin/env bash
# Builds the game (Release) and starts it in the player's play folder.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/deps.sh" play
build="$root/build-release"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKVIKKARI_TESTS=OFF --log-level=WARNING &&
       cmake --build "$build" -j"$(nproc)"; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
exec bash "$root/scripts/kvikkari.sh" "$build/kvikkari" "$root/assets"
