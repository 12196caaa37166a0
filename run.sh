#!/usr/bin/env bash
# Installs what is missing (as root), builds, and starts the game.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/owner.sh
bash scripts/setup.sh

# Under sudo the game runs as the one who asked, on their display: root may not draw there, and
# the list and the devices are theirs.
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  if [ -z "${DISPLAY:-}" ]; then
    echo "The packages are installed and the game is built, but sudo left no display to show it on." >&2
    echo "Start it as yourself:  bash run.sh" >&2
    exit 1
  fi
  runtime="/run/user/$(id -u "$SUDO_USER")"
  [ -d "$runtime" ] && export XDG_RUNTIME_DIR="$runtime"
  exec runuser -u "$SUDO_USER" -- build/bin/korvalo "$@"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the game on a virtual screen (xvfb-run)." >&2
  exec xvfb-run -a -s "-screen 0 1024x768x24" build/bin/korvalo "$@"
fi
exec build/bin/korvalo "$@"
