#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the
# benchmarks once briefly (they print their figures), then the CTest suite
# (which includes the overlay page tests in headless Chromium).
#
# scripts/test.sh --sanitize builds the same tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-sanitize/ (or $TARVO_SANITIZE_BUILD_DIR)
# and runs them; no benchmarks and no fuzzers then.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
(cd app/tests/overlay_page && npm ci --no-audit --no-fund --loglevel=error)

if [[ "${1:-}" == "--sanitize" ]]; then
  sanitize_dir=${TARVO_SANITIZE_BUILD_DIR:-build-sanitize}
  TARVO_BUILD_DIR=$sanitize_dir scripts/build.sh -DTARVO_SANITIZE=ON -DTARVO_BUILD_TESTS=ON -DTARVO_BUILD_BENCHMARKS=OFF
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_stack_use_after_return=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  cd "$sanitize_dir"
  exec ctest --output-on-failure -j "$(nproc)" --timeout 900
fi

scripts/build.sh -DTARVO_BUILD_TESTS=ON -DTARVO_BUILD_BENCHMARKS=ON
build_dir=${TARVO_BUILD_DIR:-build}

# The libFuzzer targets of the storage reader: a clang build of their own, each run briefly.
if command -v clang++ >/dev/null 2>&1 && command -v clang >/dev/null 2>&1; then
  fuzz_dir=${TARVO_FUZZ_BUILD_DIR:-build-fuzz}
  cmake -S . -B "$fuzz_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTARVO_FUZZ=ON -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$fuzz_dir" -j "$(nproc)" --target tarvo_fuzz
  for fuzzer in "$fuzz_dir"/app/fuzz/fuzz_*; do
    [[ -x "$fuzzer" ]] || continue
    name=$(basename "$fuzzer")
    corpus="$fuzz_dir/corpus/$name"
    mkdir -p "$corpus"
    echo "== $name"
    if ! "$fuzzer" -max_total_time=10 -artifact_prefix="$fuzz_dir/" "$corpus" "app/fuzz/seeds/${name#fuzz_}" \
        >"$fuzz_dir/$name.log" 2>&1; then
      tail -n 40 "$fuzz_dir/$name.log"
      echo "fuzzer failed: $name"
      exit 1
    fi
    tail -n 1 "$fuzz_dir/$name.log"
  done
fi

for bench in "$build_dir"/app/tests/bench_*; do
  [[ -x "$bench" ]] || continue
  echo "== $(basename "$bench")"
  TARVO_BENCH_QUICK=1 "$bench" --benchmark_min_time=0.05 || { echo "benchmark failed: $bench"; exit 1; }
done

# The overlay page benchmarks: the embedded page in headless Chromium.
page_printer="$(cd "$build_dir" && pwd)/app/tests/overlay_page/print_overlay_page"
for bench in app/tests/overlay_page/*.bench.js; do
  [[ -f "$bench" ]] || continue
  echo "== $(basename "$bench")"
  OVERLAY_PAGE_PRINTER="$page_printer" TARVO_BENCH_QUICK=1 node "$bench" || { echo "benchmark failed: $bench"; exit 1; }
done

cd "$build_dir"
ctest --output-on-failure -j "$(nproc)" --timeout 600
