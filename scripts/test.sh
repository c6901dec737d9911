#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# every test (window tests under Xvfb, and the replay of every fuzz target's corpus); then builds
# the threaded parts' tests with ThreadSanitizer and runs them; then builds the programs as
# scripts/run.sh does, starts tarvine-crawl once and builds and checks the Debian package from
# them. Every build treats warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${TARVINE_TEST_BUILD:-build/asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVINE_SANITIZE=ON -DTARVINE_TESTS=ON \
  -DTARVINE_WERROR=ON
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# The parts that run threads (the crawl engine, the fetcher, the store, tarvine-crawl and the
# temporary names), under ThreadSanitizer: only their test programs are built.
tsan=${TARVINE_TSAN_BUILD:-build/tsan}
tsan_folders=(engine net store cli util)
tsan_targets=()
for folder in "${tsan_folders[@]}"; do
  for src in tests/downloader/"$folder"/*_test.cpp; do
    tsan_targets+=("${folder}_$(basename "$src" .cpp)")
  done
done
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVINE_TSAN=ON -DTARVINE_TESTS=ON \
  -DTARVINE_WERROR=ON
cmake --build "$tsan" -j "$(nproc)" --target "${tsan_targets[@]}"
labels=$(IFS='|'; echo "${tsan_folders[*]}")
TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$PWD/tests/tsan.supp:halt_on_error=1} \
  ctest --test-dir "$tsan" --output-on-failure -j "$(nproc)" -L "^($labels)\$"

# The programs as users build them (no sanitizers, jemalloc linked) must build and start too.
release=${TARVINE_RELEASE_BUILD:-build/release}
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVINE_TESTS=OFF -DTARVINE_WERROR=ON
cmake --build "$release" -j "$(nproc)"
"$release/downloader/cli/tarvine-crawl" --version
# From that build, the Debian package, with its file list and the validators' verdicts checked.
TARVINE_RELEASE_BUILD=$release scripts/package.sh
