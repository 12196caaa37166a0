#!/usr/bin/env bash
# Set-up for Debian 12.
#
#   sudo bash scripts/setup.sh --deps              install the Debian packages the project needs
#   sudo bash scripts/setup.sh --deps --packaging  the same, plus the tools that build and check the .deb
#   bash scripts/setup.sh                          configure and build into build/
#
# Installing needs root and is done once; running it again installs only what is missing. Building
# needs no root. Without --deps, as run.sh and test.sh call it, missing packages are installed only
# when it runs as root (a fresh machine), and a normal user is told the one command that does it.
# Run as root in a checkout that belongs to someone else (sudo in your own checkout), it builds as
# that owner, so build/ never ends up belonging to root.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/owner.sh

build_packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-serialport-dev libsdl2-dev
                librsvg2-bin libx11-dev libxtst-dev libxdamage-dev
                qt6-websockets-dev libqrencode-dev libpq-dev
                qt6-tools-dev qt6-l10n-tools qt6-translations-l10n)
# Liberation Sans draws the window (metrics of its classic face); DejaVu Sans gives fontconfig's
# sans-serif, which message boxes use, a face it knows: with Liberation alone it picks Liberation Mono.
font_packages=(fonts-liberation fonts-dejavu-core)
# qt6-tools-dev and qt6-l10n-tools (above): the translations' CMake functions, lupdate and
# lrelease; qt6-translations-l10n: Qt's own texts (menus, buttons) in Dutch.
# chromium: korvalo-hall's page is tested in a real headless browser; zbar-tools reads its QR code
# postgresql-15: the event store's tests run against a private server (scripts/test-postgres.sh)
test_packages=(xvfb xauth desktop-file-utils appstream chromium zbar-tools postgresql-15)
# the open brick's firmware (firmware/) and the simulated board its tests run on
firmware_packages=(gcc-avr binutils-avr avr-libc simavr libsimavr-dev libelf-dev)
packaging_packages=(dpkg-dev file debootstrap lintian)

deps_only=false
packaging=false
for arg in "$@"; do
  case "$arg" in
    --deps) deps_only=true ;;
    --packaging) packaging=true ;;
    -h|--help) sed -n '2,12s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "setup.sh: unknown option $arg (try --help)" >&2; exit 2 ;;
  esac
done

packages=("${build_packages[@]}" "${font_packages[@]}" "${test_packages[@]}" "${firmware_packages[@]}")
$packaging && packages+=("${packaging_packages[@]}")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them once as root:  su -c 'bash scripts/setup.sh --deps$($packaging && echo ' --packaging')'  (or with sudo)" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if $deps_only; then
  echo "The packages are in place."
  # Devices are opened by the player's account, not root's: say what that account still lacks.
  user="${SUDO_USER:-}"
  if [ -n "$user" ] && [ "$user" != root ]; then
    groups_of_user=" $(id -nG "$user") "
    [[ "$groups_of_user" == *" dialout "* ]] ||
      echo "For a serial tower, $user needs the group dialout:  sudo adduser $user dialout  (then log in again)"
  fi
  exit 0
fi

claim_build_folder build
as_owner cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
as_owner cmake --build build --parallel "$(nproc)"
