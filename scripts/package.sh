#!/usr/bin/env bash
# Builds the Debian package from a Release build of the program alone, and
# checks it: the manual page has no groff warning, lintian finds no error
# (a native package has no changelog), the package holds exactly the shipped
# files, and the packaged program runs.
#   scripts/package.sh [cmake options...]
# e.g. scripts/package.sh -DTANGLETHORNE_VERSION=v2.2.0 -DTANGLETHORNE_RELEASE_PUBKEY=$PWD/release-key.pub.pem
# Build folder: build/package (BUILD to change); the .deb is left there.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
build=${BUILD:-build/package}

echo "== manual page"
warnings=$(groff -man -ww -z man/Tanglethorne.1 2>&1)
if [ -n "$warnings" ]; then
  echo "$warnings" >&2
  exit 1
fi

echo "== Debian package"
# Debian's own hardening flags, as a Debian build of the package would use.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTANGLETHORNE_TESTS=OFF -DTANGLETHORNE_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "$@" >/dev/null
cmake --build "$build" -j "$jobs" --target Tanglethorne
rm -f "$build"/tanglethorne_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/tanglethorne_*_"$(dpkg --print-architecture)".deb)
[ -f "${debs[0]}" ] || { echo "$0: cpack made no package" >&2; exit 1; }
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
echo "$deb: version $version, depends on: $(dpkg-deb -f "$deb" Depends)"

want="./usr/bin/Tanglethorne
./usr/share/bash-completion/completions/Tanglethorne
./usr/share/doc/tanglethorne/copyright
./usr/share/man/man1/Tanglethorne.1.gz"
got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)
if [ "$got" != "$want" ]; then
  printf '%s: unexpected contents:\n%s\n' "$0" "$got" >&2
  exit 1
fi

if command -v lintian >/dev/null; then
  lintian --fail-on error --suppress-tags no-changelog "$deb"
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp"
printed=$("$tmp/usr/bin/Tanglethorne" --version)
echo "packaged program: $printed"
# The package's version is the program's without the "v" (and with "~" for a
# pre-release's "-").
if [ "$(printf '%s' "${printed#v}" | tr - '~')" != "$version" ]; then
  echo "$0: the program says $printed, the package $version" >&2
  exit 1
fi
