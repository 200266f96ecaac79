#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# The build folder, build/, is the one scripts/play.sh and scripts/bench.sh
# use, so that they build nothing new after the suite.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)
bash "$root/scripts/deps.sh" test
# A signal to this script stops the build and the tests too.
. "$root/scripts/build.sh"
build_tree --tests all
echo "test.sh: set up and built in $SECONDS s"
# A signal ends the tests too, not only this script.
in_own_group ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)" --timeout 900
