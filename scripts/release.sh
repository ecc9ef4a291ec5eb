#!/usr/bin/env bash
# Packs a built executable into a signed release archive, the file that is
# uploaded to the tool's own entry in the mod database.
#   scripts/release.sh <executable> <private key file> <archive.zip>
# The archive holds, at its root, the executable under the name the updater
# looks for ("Tanglethorne.exe" for a Windows build, recognised by its ".exe",
# else "Tanglethorne") and "<that name>.sig", the raw Ed25519 signature of its
# exact bytes. Needs openssl (3.0 or later) and zip.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 <executable> <private key file> <archive.zip>" >&2
  exit 2
fi
exe=$1
key=$2
out=$3
[ -f "$exe" ] || { echo "$0: no such file: $exe" >&2; exit 1; }
[ -f "$key" ] || { echo "$0: no such file: $key" >&2; exit 1; }

case "$exe" in
  *.exe|*.EXE) name=Tanglethorne.exe ;;
  *) name=Tanglethorne ;;
esac

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$exe" "$stage/$name"
chmod 0755 "$stage/$name"
openssl pkeyutl -sign -rawin -inkey "$key" -in "$stage/$name" -out "$stage/$name.sig"
# Check the signature with the public half before anything is published.
openssl pkey -in "$key" -pubout -out "$stage/pub.pem"
openssl pkeyutl -verify -rawin -pubin -inkey "$stage/pub.pem" -in "$stage/$name" -sigfile "$stage/$name.sig" >/dev/null

# zip adds to an existing archive, so build a new one and move it into place.
(cd "$stage" && zip -q -X release.zip "$name" "$name.sig")
mv -f "$stage/release.zip" "$out"
echo "$out: $name, $name.sig"
