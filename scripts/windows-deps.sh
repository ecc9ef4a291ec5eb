#!/usr/bin/env bash
# Installs the Windows cross toolchain and Wine from Debian, cross-builds the
# static libraries that Tanglethorne.exe and its tests link (libzip, libcurl
# with Schannel, OpenSSL, cpp-httplib, GoogleTest) from Debian's own source
# packages, and sets up a headless Wine prefix.
#
#   TT_WIN_WORK  scratch folder (default ~/.cache/tanglethorne-win): sources,
#                build trees, deps/ (the install prefix) and wineprefix/
#   JOBS         parallel build jobs (default: nproc)
#
# Idempotent: each step leaves a stamp naming what it was built from, and is
# skipped when the stamp still matches. Prints the variables that
# scripts/windows-test.sh reads. Run as root (or with sudo) for apt-get.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=${TT_WIN_WORK:-$HOME/.cache/tanglethorne-win}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake
DEPS=$WORK/deps
STAMPS=$WORK/stamps
mkdir -p "$WORK/src" "$WORK/build" "$DEPS" "$STAMPS"

SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi

log() { echo "windows-deps: $*"; }

# --- 1. Debian packages -------------------------------------------------------
packages=(
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev cmake make perl
  googletest wine wine64 libgnutls30 python3 openssl ninja-build nlohmann-json3-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
have_src_entries() { grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ || grep -qs '^deb-src' /etc/apt/sources.list; }
need_update=0
if ! have_src_entries; then
  # apt-get source needs deb-src entries; derive them from the deb ones.
  log "adding deb-src entries"
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
    $SUDO tee /etc/apt/sources.list.d/debian-src.sources
  need_update=1
fi
if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  $SUDO apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  log "installing: ${missing[*]}"
  # libgnutls30 is only a Recommends of Wine, but its Schannel needs it.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- 2. Debian source packages ------------------------------------------------
# One folder per package under src/; the .dsc's name carries the version.
fetch_source() {
  local p=$1 dir=$WORK/src/$1
  if ls "$dir"/*.dsc >/dev/null 2>&1 && ls -d "$dir"/"$p"-*/ >/dev/null 2>&1; then return; fi
  rm -rf "$dir" && mkdir -p "$dir"
  log "fetching source of $p"
  # The security pool has listed .dsc files it then answered 404 for; the
  # release suite's version is the fallback.
  (cd "$dir" && { apt-get source -qq "$p" >/dev/null 2>&1 || apt-get source -qq "$p/bookworm" >/dev/null; })
}
src_dir() { ls -d "$WORK/src/$1/$1"-*/ | head -n1; }
src_version() { basename "$(ls "$WORK/src/$1"/*.dsc | head -n1)" .dsc; }

for p in curl libzip openssl simdjson cpp-httplib; do fetch_source "$p"; done

compiler_id=$(x86_64-w64-mingw32-g++-posix -dumpfullversion 2>/dev/null || echo unknown)
toolchain_id=$(sha256sum "$TOOLCHAIN" | cut -c1-16)

# run_step NAME KEY FUNCTION: runs FUNCTION unless NAME's stamp holds KEY and
# the function's own text (so editing a step rebuilds just that step).
run_step() {
  local name=$1 key
  key="$2 $(declare -f "$3" | sha256sum | cut -c1-16)"; shift 2
  if [ "$(cat "$STAMPS/$name" 2>/dev/null)" = "$key" ]; then return; fi
  log "building $name"
  local t0=$SECONDS log=$WORK/build/$name.log
  # In the background so that set -e holds inside the step (it is off in an
  # if-condition).
  ("$@") >"$log" 2>&1 &
  if ! wait $!; then
    tail -n 40 "$log" >&2
    log "building $name failed; full log: $log"
    exit 1
  fi
  echo "$key" >"$STAMPS/$name"
  log "built $name in $((SECONDS - t0)) s"
}

CM=(-G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DMINGW_DEPS_PREFIX="$DEPS"
    -DCMAKE_INSTALL_PREFIX="$DEPS" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF)

# --- 3. libzip -----------------------------------------------------------------
build_libzip() {
  rm -rf "$WORK/build/libzip"
  cmake -S "$(src_dir libzip)" -B "$WORK/build/libzip" "${CM[@]}" \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_COMMONCRYPTO=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF
  cmake --build "$WORK/build/libzip" -j"$JOBS"
  cmake --install "$WORK/build/libzip"
}

# --- 4. libcurl: Schannel for TLS, HTTP(S) only ----------------------------------
build_curl() {
  rm -rf "$WORK/build/curl"
  cmake -S "$(src_dir curl)" -B "$WORK/build/curl" "${CM[@]}" \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_NGHTTP2=OFF \
    -DUSE_LIBIDN2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_ZLIB=ON -DENABLE_UNICODE=ON
  cmake --build "$WORK/build/curl" -j"$JOBS"
  cmake --install "$WORK/build/curl"
}

# --- 5. OpenSSL: libcrypto for the signature check; libssl only for the tests'
#        HTTPS servers. Trimmed of what neither needs. --------------------------
build_openssl() {
  rm -rf "$WORK/build/openssl" && mkdir -p "$WORK/build/openssl"
  (cd "$WORK/build/openssl" &&
    "$(src_dir openssl)"Configure mingw64 no-shared no-tests no-module no-legacy no-engine \
      no-dso no-ui-console no-aria no-bf no-blake2 no-camellia no-cast \
      no-cms no-comp no-ct no-des no-dsa no-idea no-md4 no-mdc2 no-ocb \
      no-rc2 no-rc4 no-rmd160 no-scrypt no-seed no-siphash no-siv no-sm2 no-sm3 no-sm4 no-srp \
      no-ts no-whirlpool no-ocsp no-ec2m no-ssl3 no-dtls no-async no-multiblock \
      no-padlockeng no-capieng no-gost \
      --cross-compile-prefix=x86_64-w64-mingw32- --prefix="$DEPS" --libdir=lib &&
    # libcrypto.a alone fails unless the generated headers exist first.
    make -j"$JOBS" build_generated &&
    make -j"$JOBS" build_libs &&
    make install_dev)
}

# --- 6. cpp-httplib (test servers): split into header + one source, built once --
build_httplib() {
  local src out=$WORK/build/httplib
  src=$(src_dir cpp-httplib)
  rm -rf "$out" && mkdir -p "$out"
  python3 "$src/split.py" -o "$out/split"
  x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -D_WIN32_WINNT=0x0A00 \
    -DCPPHTTPLIB_OPENSSL_SUPPORT -DCPPHTTPLIB_ZLIB_SUPPORT \
    -I"$out/split" -I"$DEPS/include" -c "$out/split/httplib.cc" -o "$out/httplib.o"
  x86_64-w64-mingw32-ar rcs "$out/libcpp-httplib.a" "$out/httplib.o"
  install -D -m 0644 "$out/split/httplib.h" "$DEPS/include/httplib.h"
  install -D -m 0644 "$out/libcpp-httplib.a" "$DEPS/lib/libcpp-httplib.a"
}

# --- 7. GoogleTest / GoogleMock from Debian's googletest sources -------------------
build_gtest() {
  rm -rf "$WORK/build/gtest"
  cmake -S /usr/src/googletest -B "$WORK/build/gtest" "${CM[@]}" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  cmake --build "$WORK/build/gtest" -j"$JOBS"
  cmake --install "$WORK/build/gtest"
}

run_step libzip "$(src_version libzip) $compiler_id $toolchain_id" build_libzip
run_step curl "$(src_version curl) $compiler_id $toolchain_id" build_curl
run_step openssl "$(src_version openssl) $compiler_id $toolchain_id" build_openssl
run_step httplib "$(src_version cpp-httplib) $(src_version openssl) $compiler_id $toolchain_id" build_httplib
run_step gtest "$(dpkg-query -W -f='${Version}' googletest) $compiler_id $toolchain_id" build_gtest

# --- 8. Wine prefix, headless ---------------------------------------------------------
setup_wine() {
  export WINEPREFIX=$WORK/wineprefix WINEDEBUG=-all
  unset DISPLAY
  rm -rf "$WINEPREFIX"
  # Wine's helpers inherit open descriptors; detach them or the caller hangs.
  wine wineboot --init </dev/null >/dev/null 2>&1
  wine winecfg -v win10 </dev/null >/dev/null 2>&1
  # By default a crash starts winedbg, which exits 0: a crashing test would pass.
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Debugger /t REG_SZ /d '' /f </dev/null >/dev/null 2>&1
  wineserver -w
}
run_step wineprefix "$(dpkg-query -W -f='${Version}' wine)" setup_wine

# The single-header simdjson is compiled inside the project.
cat >"$WORK/env.sh" <<EOF
TT_WIN_DEPS=$DEPS
TT_WIN_SIMDJSON=$(src_dir simdjson)singleheader
WINEPREFIX=$WORK/wineprefix
EOF
log "ready: $WORK"
