#!/usr/bin/env bash
# Builds and runs the whole test suite, then again under AddressSanitizer and
# UndefinedBehaviorSanitizer. Build folders: build/test and build/asan.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

# Line tables (-g1) are all a failure's stack trace needs; full debug info
# would make the build a fifth slower.
run_suite() {
  local dir=$1 opt=$2; shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$opt -g1 -DNDEBUG" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300
}

echo "== tests"
# Warnings are errors here, as in the dev preset, so that CI stops on them.
run_suite build/test -O2 -DTANGLETHORNE_WERROR=ON
# -O1, as the sanitizer's authors advise: a third less compile time than -O2,
# and the checks see the same code.
echo "== tests under AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build/asan -O1 -DTANGLETHORNE_SANITIZE=ON -DTANGLETHORNE_BENCH=OFF
