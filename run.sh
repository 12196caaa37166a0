#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the game on a virtual screen (xvfb-run)." >&2
  exec xvfb-run -a -s "-screen 0 1024x768x24" build/bin/korvalo "$@"
fi
exec build/bin/korvalo "$@"
