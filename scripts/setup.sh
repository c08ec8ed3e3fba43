# Sourced (not run) by scripts/setup, scripts/test and scripts/demo: the
# repository and build folders, and functions that install missing Debian
# packages and the sedge package itself into a library in the build folder.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${SEDGE_BUILD_DIR:-$root/build}"
mkdir -p "$build"

# Installs the Debian packages that are not there yet (as root or via sudo).
ensure_packages() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "== installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Copies the package's files, without the build folder, into the build
# folder and prints where: R CMD build copies all of the folder it is given
# before it drops what .Rbuildignore names, and the build folder may sit in
# the tree, large and holding wine's link back to /.
package_source() {
  local dest="$build/source/sedge"
  # (The default build folder, ./build, stays out too when SEDGE_BUILD_DIR
  # points elsewhere.)
  local skip=(--exclude=./.git --exclude=./build)
  case "$build" in "$root"/*) skip+=(--exclude="./${build#"$root"/}") ;; esac
  rm -rf "$build/source" && mkdir -p "$dest"
  tar -C "$root" "${skip[@]}" -cf - . | tar -C "$dest" -xf -
  echo "$dest"
}

# Builds the source tarball and installs it into $1; extra environment
# (such as R_MAKEVARS_USER) passes through to the compiler run.
install_package() {
  local lib="$1" pkg_source
  pkg_source=$(package_source)
  mkdir -p "$lib" "$build/pkg"
  (cd "$build/pkg" && R CMD build --no-build-vignettes "$pkg_source" >/dev/null)
  R CMD INSTALL --library="$lib" "$build/pkg"/sedge_*.tar.gz >"$lib.install.log" 2>&1 ||
    { cat "$lib.install.log"; return 1; }
}
