#!/usr/bin/env bash
# Cross-builds Tanglethorne.exe and the test program for Windows (build/win)
# and runs the whole suite under Wine. Needs scripts/windows-deps.sh first
# (same TT_WIN_WORK). Extra arguments go to ctest (e.g. -R Update).
set -euo pipefail
cd "$(dirname "$0")/.."
WORK=${TT_WIN_WORK:-$HOME/.cache/tanglethorne-win}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
BUILD=${TT_WIN_BUILD:-build/win}

if [ ! -f "$WORK/env.sh" ]; then
  echo "windows-test: no $WORK/env.sh; run scripts/windows-deps.sh first" >&2
  exit 1
fi
# shellcheck disable=SC1091
. "$WORK/env.sh"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DMINGW_DEPS_PREFIX="$TT_WIN_DEPS" -DSIMDJSON_SOURCE_DIR="$TT_WIN_SIMDJSON" \
  -DTANGLETHORNE_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS"

# What ships must run on a bare Windows: only system DLLs may be imported.
allowed='^(kernel32|msvcrt|advapi32|bcrypt|crypt32|ws2_32|user32|secur32|shell32|ole32|normaliz|wldap32|iphlpapi|userenv|dnsapi)\.dll$'
imports=$(x86_64-w64-mingw32-objdump -p "$BUILD/Tanglethorne.exe" | sed -n 's/^\s*DLL Name: //p')
bad=$(echo "$imports" | tr 'A-Z' 'a-z' | grep -vE "$allowed" || true)
if [ -n "$bad" ]; then
  echo "windows-test: Tanglethorne.exe imports non-system DLLs: $bad" >&2
  exit 1
fi
echo "windows-test: Tanglethorne.exe imports only $(echo "$imports" | tr '\n' ' ')"

export WINEPREFIX WINEDEBUG=-all
unset DISPLAY
# A persistent wineserver and Wine's services started here, with stdio
# detached: otherwise every test waits ~2.4 s for them to let go of ctest's
# output pipe.
wineserver -p </dev/null >/dev/null 2>&1 || true  # fails when one already runs
wine wineboot </dev/null >/dev/null 2>&1
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT

# Under load Wine now and then fails to start a process at all (no output,
# 0.01 s), so a failed test gets one more try; failing twice fails the
# suite.
ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure --timeout 300 --repeat until-pass:2 "$@"
