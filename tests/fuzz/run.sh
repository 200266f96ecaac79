#!/usr/bin/env bash
# Builds the high-score reader's fuzzer with clang (libFuzzer + ASan + UBSan) and runs it over the
# committed corpus plus a bounded number of generated inputs. Fails on any crash, sanitizer report,
# leak or broken property.
# Usage: tests/fuzz/run.sh <workdir>   (FUZZ_RUNS and FUZZ_SEED override the defaults)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=${1:?usage: run.sh <workdir>}
mkdir -p "$work"
work=$(cd "$work" && pwd)

if ! cmake -S "$here" -B "$work/build" -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/configure.log" 2>&1; then
  cat "$work/configure.log" >&2
  exit 1
fi
cmake --build "$work/build" -j2

# Qt leaves no leak reports behind here, so leak checking runs without any suppressions.
# Generated inputs go to a scratch folder; the committed corpus is only read.
rm -rf "$work/generated"
mkdir -p "$work/generated"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$work/build/highscore_fuzzer" \
  -runs="${FUZZ_RUNS:-100000}" -seed="${FUZZ_SEED:-1}" \
  -max_len=4096 -rss_limit_mb=2048 -max_total_time=90 -timeout=10 \
  -dict="$here/highscore.dict" -artifact_prefix="$work/" -print_final_stats=1 \
  "$work/generated" "$here/corpus"
