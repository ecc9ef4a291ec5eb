#!/usr/bin/env bash
# Builds the shipped Windows program and its signed release archive.
#   scripts/windows-release.sh <version> <private key file> <archive.zip>
# e.g. scripts/windows-release.sh v2.2.0 release-key.pem Tanglethorne-v2.2.0-windows.zip
# The program is stamped with <version> and trusts the public half of the
# key for its own updates. Needs scripts/windows-deps.sh first (same
# TT_WIN_WORK); the build folder is build/win-release.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 3 ]; then
  echo "usage: $0 <version> <private key file> <archive.zip>" >&2
  exit 2
fi
version=$1
key=$2
out=$3
[ -f "$key" ] || { echo "$0: no such file: $key" >&2; exit 1; }
WORK=${TT_WIN_WORK:-$HOME/.cache/tanglethorne-win}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
BUILD=build/win-release
if [ ! -f "$WORK/env.sh" ]; then
  echo "$0: no $WORK/env.sh; run scripts/windows-deps.sh first" >&2
  exit 1
fi
# shellcheck disable=SC1091
. "$WORK/env.sh"

mkdir -p "$BUILD"
openssl pkey -in "$key" -pubout -out "$BUILD/release-key.pub.pem"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DMINGW_DEPS_PREFIX="$TT_WIN_DEPS" -DSIMDJSON_SOURCE_DIR="$TT_WIN_SIMDJSON" \
  -DTANGLETHORNE_VERSION="$version" -DTANGLETHORNE_RELEASE_PUBKEY="$PWD/$BUILD/release-key.pub.pem" \
  -DTANGLETHORNE_TESTS=OFF -DTANGLETHORNE_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target Tanglethorne
mkdir -p "$BUILD/dist"
x86_64-w64-mingw32-strip -o "$BUILD/dist/Tanglethorne.exe" "$BUILD/Tanglethorne.exe"
scripts/release.sh "$key" "$out" "$BUILD/dist/Tanglethorne.exe"
