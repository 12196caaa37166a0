#!/usr/bin/env bash
# Builds the Debian package into build-package/ and prints its path:
#   bash scripts/package.sh
# Compiled with Debian's own flags (hardening included); tests and benchmarks are left out. The
# tools it needs come with:  sudo bash scripts/setup.sh --deps --packaging
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/owner.sh

missing=()
for tool in cmake ninja dpkg-buildflags dpkg-shlibdeps file rsvg-convert gzip; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "package.sh: missing ${missing[*]}; install them with:  sudo bash scripts/setup.sh --deps --packaging" >&2
  exit 1
fi

build=build-package
claim_build_folder "$build"
# Debian's flags with every hardening; CMake has no CPPFLAGS, so those (fortify) go with the
# compiler's.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
as_owner cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALO_BUILD_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
as_owner cmake --build "$build" --parallel "$(nproc)"
rm -f "$build"/korvalo_*.deb
(cd "$build" && as_owner cpack -G DEB >/dev/null 2>&1) || { echo "package.sh: cpack failed; see $build/_CPack_Packages" >&2; exit 1; }
deb="$(ls "$build"/korvalo_*.deb)"
echo "$(pwd)/$deb"
