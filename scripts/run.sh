#!/usr/bin/env bash
# Installs what is missing, builds tarvo and runs it. Without a display the
# window runs under a virtual one (Xvfb) so that the overlay servers still serve.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
TARVO_BUILD_TESTS=OFF scripts/build.sh -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_BENCHMARKS=OFF
binary=${TARVO_BUILD_DIR:-build}/app/tarvo
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && $# -eq 0 ]]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$binary"
fi
exec "$binary" "$@"
