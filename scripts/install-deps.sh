#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the tests and the Debian
# package need (for scripts/package.sh: groff-base checks the manual page,
# CPack's dependency list needs dpkg-dev and file, lintian checks the result).
# Run as root (or with sudo). Idempotent; quiet when everything is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libcurl4-openssl-dev libzip-dev libsimdjson-dev nlohmann-json3-dev libssl-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev nghttp2-server
  openssl zip unzip curl
  clang-16 libclang-rt-16-dev
  groff-base dpkg-dev file lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
