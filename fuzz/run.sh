#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for a few seconds
# on a copy of its seeds. Usage: fuzz/run.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$1"
jobs=$(nproc)

cmake -S "$root" -B "$build/fuzz" -DCMAKE_CXX_COMPILER=clang++ -DSEDGE_FUZZ=ON >/dev/null
cmake --build "$build/fuzz" -j "$jobs" >/dev/null
for target in "$root"/fuzz/corpus/*; do
  name=$(basename "$target")
  corpus="$build/fuzz-corpus/$name"
  rm -rf "$corpus" && mkdir -p "$corpus" && cp "$target"/* "$corpus"/
  (cd "$build/fuzz" && ./fuzz/fuzz_"$name" -max_total_time="${SEDGE_FUZZ_SECONDS:-6}" -timeout=10 \
    -max_len=4096 "$corpus" >"$build/fuzz-$name.log" 2>&1) || { tail -n 30 "$build/fuzz-$name.log"; exit 1; }
  echo "fuzz_$name: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$build/fuzz-$name.log")"
done
