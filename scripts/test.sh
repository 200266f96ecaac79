#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)
bash "$root/scripts/deps.sh" test
build="$root/build-test"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo --log-level=WARNING
cmake --build "$build" -j"$(nproc)"
echo "test.sh: set up and built in $SECONDS s"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 900
