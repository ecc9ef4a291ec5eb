#!/usr/bin/env bash
# Makes the Ed25519 key pair that releases are signed with.
#   scripts/make-release-key.sh <private key file> [<public key file>]
# The public key file (default: <private key file> with ".pub.pem") is what a
# build is given: cmake -DTANGLETHORNE_RELEASE_PUBKEY=<public key file> ...
# Keep the private key off the build machines; an existing file is never
# overwritten.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 <private key file> [<public key file>]" >&2
  exit 2
fi
private=$1
public=${2:-${private%.pem}.pub.pem}
for f in "$private" "$public"; do
  if [ -e "$f" ]; then
    echo "$0: $f already exists; not overwriting it" >&2
    exit 1
  fi
done

(umask 077 && openssl genpkey -algorithm ed25519 -out "$private")
openssl pkey -in "$private" -pubout -out "$public"
echo "private key: $private"
echo "public key:  $public"
