#!/usr/bin/env bash
# Builds the benchmark from the objects as `R CMD INSTALL` compiles them
# (R's own compiler and flags from its Makeconf, the package's flags from
# src/Makevars as configure writes it) and runs it. The plain
# transcriptions of the kernels are compiled with the same flags (the
# rescaling routines' baseline is the library's rescaling over them, see
# bench/bench.cpp); a second copy of the
# library, compiled as the CMake release build compiles it (-O3), is timed
# in the same run as a further column.
#
# Usage: bench/as-installed.sh [sedge_bench arguments]
# Builds in $SEDGE_BUILD_DIR/bench-as-installed (default: build/ in the
# repository). A user's ~/.R/Makevars is not read: these are R's defaults.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${SEDGE_BUILD_DIR:-$root/build}/bench-as-installed"
R_HOME="$(R RHOME)"
mkdir -p "$out/pkg/src" "$out/obj"

# configure writes Makevars exactly as for an install.
cp "$root/src/Makevars.in" "$root/src/sources.txt" "$out/pkg/src/"
(cd "$out/pkg" && sh "$root/configure" >/dev/null)

# R compiles a CXX_STD = CXX17 package with these make variables; ask its make
# for the compile command and the object list it would use.
cat >"$out/print.mk" <<'EOF'
print-compile: ; @echo '$(CXX) $(ALL_CPPFLAGS) $(ALL_CXXFLAGS)'
print-objects: ; @echo '$(OBJECTS)'
EOF
r_make() {
  "$R_HOME/bin/R" CMD make -s -f "$R_HOME/etc/Makeconf" -f "$out/pkg/src/Makevars" -f "$out/print.mk" \
    CXX='$(CXX17) $(CXX17STD)' CXXFLAGS='$(CXX17FLAGS)' CXXPICFLAGS='$(CXX17PICFLAGS)' "$@"
}
compile="$(r_make print-compile)"
objects="$(r_make print-objects)"
cxx="$(R CMD config CXX17) $(R CMD config CXX17STD)"
echo "compiling as R CMD INSTALL does: $compile"

# The ten routines and the library's own namespace under other names, for
# the copy built as a release build.
release_names="-Dsedge=sedge_release"
for f in Marginals GetWA WAexpand GetHill segmnt smooth hillstrtch hill0 HOF dHOF; do
  release_names+=" -D$f=release_$f"
done
release_compile="$cxx -I$root/include -I$root/src -O3 -DNDEBUG -fvisibility=hidden -ffp-contract=off"
test_includes="-I$root/tests/native/reference -I$root/tests/native/support -I$root/bench"

# Sources are compiled from src/, where PKG_CPPFLAGS' relative paths hold.
pids=()
build() {  # build OBJECT COMMAND...: one compile, in the background
  local object="$1"
  shift
  (cd "$root/src" && eval "$* -o $object") &
  pids+=($!)
}
linked=()
for o in $objects; do
  [ "$o" = host/scratch_r.o ] && continue  # the benchmark supplies its own scratch memory
  src="${o%.o}.cpp"
  name="${o//\//_}"
  build "$out/obj/$name" "$compile" -c "$src"
  build "$out/obj/release_$name" "$release_compile $release_names" -c "$src"
  linked+=("$out/obj/$name" "$out/obj/release_$name")
done
build "$out/obj/reference_kernels.o" "$compile" -c "$root/tests/native/reference/reference_kernels.cpp"
build "$out/obj/test_scratch.o" "$compile" $test_includes -c "$root/tests/native/support/test_scratch.cpp"
build "$out/obj/bench.o" "$compile" $test_includes -DSEDGE_BENCH_RELEASE_COLUMN -c "$root/bench/bench.cpp"
for p in "${pids[@]}"; do wait "$p"; done
linked+=("$out/obj/reference_kernels.o" "$out/obj/test_scratch.o" "$out/obj/bench.o")

$cxx "${linked[@]}" -o "$out/sedge_bench"
"$out/sedge_bench" "$@"
