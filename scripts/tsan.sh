#!/usr/bin/env bash
# Builds the suite with ThreadSanitizer (GCC, build/tsan) and runs all of it,
# so that a new test whose code runs on several threads can't be left out.
# JOBS sets the parallelism of the build and of ctest (default: all cores).
#   scripts/tsan.sh [extra ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
build=build/tsan

# Line tables (-g1) are all a race report needs; -O1 compiles a third faster
# than -O2 and is what the sanitizer's authors advise.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANGLETHORNE_TSAN=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DTANGLETHORNE_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"

# glibc guards its time zone state with a lock of its own that TSan can't
# see; libzip reaches it (mktime) from every discovery worker.
cat >"$build/tsan.supp" <<'SUPP'
race:tzset_internal
# The test servers' library is a prebuilt, uninstrumented shared object: the
# synchronisation inside it is invisible to the sanitizer.
race:libcpp-httplib.so
SUPP
# The sanitizer holds a signal back until the thread it reached calls a
# function the sanitizer wraps; a program blocked at a prompt or in a
# download on its own thread, in a call made inside a library it does not
# wrap, never gets there. These end-to-end tests signal it just then, and
# hang under it whatever the code; a new one shows as a timeout, never as a
# test left out.
skip='^(InterruptE2E\.(SignalAtAPromptEndsAtOnceAndTouchesNothing|SignalDuringDownloadPutsTheModBack)'
skip+='|RollbackE2E\.(ARunCutShortRecordsWhatItFinished|ARollbackCutShortIsFinishedByTheNextOne))$'
# halt_on_error: a race fails its test instead of only printing a report.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/$build/tsan.supp ${TSAN_OPTIONS:-}" \
  ctest --test-dir "$build" -j "$jobs" -E "$skip" --output-on-failure --timeout 300 "$@"
