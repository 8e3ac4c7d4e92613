#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the
# benchmarks once briefly (they print their figures), then the CTest suite
# (which includes the overlay page tests in headless Chromium).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
(cd app/tests/overlay_page && npm ci --no-audit --no-fund --loglevel=error)
scripts/build.sh -DTARVO_BUILD_TESTS=ON -DTARVO_BUILD_BENCHMARKS=ON
build_dir=${TARVO_BUILD_DIR:-build}

for bench in "$build_dir"/app/tests/bench_*; do
  [[ -x "$bench" ]] || continue
  echo "== $(basename "$bench")"
  TARVO_BENCH_QUICK=1 "$bench" --benchmark_min_time=0.05 || { echo "benchmark failed: $bench"; exit 1; }
done

cd "$build_dir"
ctest --output-on-failure -j "$(nproc)" --timeout 600
