#!/usr/bin/env bash
# Packs built executables into a signed release archive, the file that is
# uploaded to the tool's own entry in the mod database.
#   scripts/release.sh <private key file> <archive.zip> <executable>...
# The archive holds, at its root, each executable under the name the updater
# looks for ("Tanglethorne.exe" for a Windows build, recognised by its ".exe";
# else "Tanglethorne") and beside it "<that name>.sig", the raw Ed25519
# signature of its exact bytes. One archive can carry a Linux and a Windows
# build; each updater takes only its own. Needs openssl (3.0 or later) and zip.
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: $0 <private key file> <archive.zip> <executable>..." >&2
  exit 2
fi
key=$1
out=$2
shift 2
[ -f "$key" ] || { echo "$0: no such file: $key" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
openssl pkey -in "$key" -pubout -out "$stage/pub.pem"
mkdir "$stage/archive"

entries=()
for exe in "$@"; do
  [ -f "$exe" ] || { echo "$0: no such file: $exe" >&2; exit 1; }
  case "$exe" in
    *.exe|*.EXE) name=Tanglethorne.exe ;;
    *) name=Tanglethorne ;;
  esac
  if [ -e "$stage/archive/$name" ]; then
    echo "$0: two executables would both be $name" >&2
    exit 1
  fi
  cp "$exe" "$stage/archive/$name"
  chmod 0755 "$stage/archive/$name"
  openssl pkeyutl -sign -rawin -inkey "$key" -in "$stage/archive/$name" -out "$stage/archive/$name.sig"
  # Check with the public half before anything is published.
  openssl pkeyutl -verify -rawin -pubin -inkey "$stage/pub.pem" -in "$stage/archive/$name" \
    -sigfile "$stage/archive/$name.sig" >/dev/null
  entries+=("$name" "$name.sig")
done

# zip adds to an existing archive, so build a new one and move it into place.
(cd "$stage/archive" && zip -q -X "$stage/release.zip" "${entries[@]}")
mv -f "$stage/release.zip" "$out"
echo "$out: ${entries[*]}"
