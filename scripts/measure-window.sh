#!/usr/bin/env bash
# Tries the window as a user with a long history does and prints its frame
# gaps and memory: the history scrolled at four wheel steps a second, a change
# of language, an element's editor, or a change made while the store is held
# elsewhere (see app/tests/window/probe/window_scroll_probe.cpp).
# Usage: scripts/measure-window.sh [PROGRAM] -- --lang zh-Hans --scale 2 [--steps N] [--switch-to ko]
#        [--edit ELEMENT] [--hold-store write|read] [--png FILE]
# PROGRAM defaults to build/app/tarvo; the probe is built with the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${TARVO_BUILD_DIR:-build}
program=$build_dir/app/tarvo
if [[ $# -gt 0 && "$1" != "--" ]]; then program=$1; shift; fi
[[ "${1:-}" == "--" ]] && shift
# -noreset: the display keeps the resources (Xft.dpi) that the probe sets
# between its own connection and the program's.
# The screen holds the window at scale 2, and with --edit a window 1700 points tall.
exec xvfb-run -a -s "-screen 0 2560x3600x24 -noreset" \
  "$build_dir/app/tests/window/window_scroll_probe" --program "$program" "$@"
