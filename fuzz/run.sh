#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for a few seconds
# on a copy of its seeds. Fails when a target has no seeds. Usage: fuzz/run.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$1"
jobs=${SEDGE_JOBS:-4}
seconds=${SEDGE_FUZZ_SECONDS:-5}

# One build: every target runs each kernel set this processor runs (the
# baseline and, where the processor has them, AVX2 and AVX-512) on every
# input.
variants=(dispatch)
flags_dispatch=""
for variant in "${variants[@]}"; do
  flags_var="flags_$variant"
  dir="$build/fuzz-$variant"
  cmake -S "$root" -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DSEDGE_FUZZ=ON -DSEDGE_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="${!flags_var}" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  targets=("$dir"/fuzz/fuzz_*)
  [ -x "${targets[0]}" ] || { echo "fuzz: no targets were built in $dir/fuzz"; exit 1; }
  for exe in "${targets[@]}"; do
    name=${exe##*/fuzz_}
    seeds="$root/fuzz/corpus/$name"
    if [ -z "$(ls -A "$seeds" 2>/dev/null)" ]; then
      echo "fuzz_$name: no seeds in fuzz/corpus/$name"
      exit 1
    fi
    corpus="$build/fuzz-corpus/$variant/$name"
    log="$build/fuzz-$variant-$name.log"
    rm -rf "$corpus" && mkdir -p "$corpus" && cp "$seeds"/* "$corpus"/
    (cd "$dir" && "$exe" -max_total_time="$seconds" -timeout=10 -max_len=4096 "$corpus" \
      >"$log" 2>&1) || { tail -n 30 "$log"; exit 1; }
    echo "fuzz_$name ($variant): $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log")"
  done
done
