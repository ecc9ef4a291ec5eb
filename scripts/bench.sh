#!/usr/bin/env bash
# Builds the benchmarks in Release (build/bench) and runs them all: the check
# phase against a slow local database, a large download against curl, 100
# updates of 1 MB against curl ten at once, the discovery of 1,000 zip mods,
# and the peak memory of the program on crafted pages and manifests. Each
# starts its own servers on 127.0.0.1 and writes only to the temporary
# folder. Arguments are passed to none of them; run the programs in
# build/bench/bench directly to change their sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANGLETHORNE_TESTS=OFF >/dev/null
cmake --build build/bench -j "$jobs" --target bench_check_phase bench_download bench_discovery bench_hostile_input \
  bench_many_updates

echo "== machine"
echo "cpus:    $(nproc)"
echo "model:   $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "load:    $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "== check phase (--dry-run --no-confirm)"
build/bench/bench/bench_check_phase
echo
echo "== download"
build/bench/bench/bench_download
echo
echo "== many updates (against curl, ten at once)"
build/bench/bench/bench_many_updates
echo
echo "== discovery"
build/bench/bench/bench_discovery
echo
echo "== crafted input (peak memory)"
build/bench/bench/bench_hostile_input
