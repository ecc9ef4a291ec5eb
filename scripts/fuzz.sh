#!/usr/bin/env bash
# Builds the libFuzzer targets (clang-16, build/fuzz) and runs each one for a
# bounded time from a copy of its seed corpus, failing if any target crashes.
#   scripts/fuzz.sh [seconds per target, default 20] [target names...]
# Crashing inputs are left in build/fuzz/findings/<target>/. To keep one as a
# regression test, copy it to tests/data/fuzz-regressions/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
jobs=$(nproc 2>/dev/null || echo 2)
build=build/fuzz

# Line tables (-g1) are all a crash report needs; -O1 as in the other
# sanitizer builds.
CC=clang-16 CXX=clang++-16 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DTANGLETHORNE_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$build"/fuzz/fuzz_*; do
    [ -x "$exe" ] && targets+=("$(basename "$exe" | sed 's/^fuzz_//')")
  done
fi

# Seeds: the hand-made ones, the project's copies of real files, and every
# input that once crashed a target.
seed() {
  local target=$1 corpus=$2
  cp -r fuzz/corpus/"$target"/. "$corpus"/ 2>/dev/null || true
  case $target in
    manifest|jwcc) cp tests/data/modinfo/*.json "$corpus"/ ;;
    api_response) cp tests/data/moddb/*.json "$corpus"/ ;;
  esac
  cp -r tests/data/fuzz-regressions/"$target"/. "$corpus"/ 2>/dev/null || true
}

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for t in "${targets[@]}"; do
  exe="$build/fuzz/fuzz_$t"
  [ -x "$exe" ] || { echo "no such fuzz target: $t" >&2; exit 2; }
  corpus="$build/corpus/$t"
  findings="$build/findings/$t"
  rm -rf "$corpus" && mkdir -p "$corpus" "$findings"
  seed "$t" "$corpus"
  echo "== fuzz $t (${seconds}s)"
  if "$exe" "$corpus" -dict=fuzz/dicts/json.dict -max_total_time="$seconds" -rss_limit_mb=2048 \
       -timeout=10 -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" \
       >"$build/fuzz-$t.log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$build/fuzz-$t.log" | tail -1 || true
  else
    echo "fuzz $t: FAILED; input(s) in $findings, log $build/fuzz-$t.log" >&2
    grep -E 'ERROR|property broken|SUMMARY' "$build/fuzz-$t.log" | head -5 >&2 || true
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing found crashes in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets ran without a crash"
