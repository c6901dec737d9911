#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# every test (window tests under Xvfb); then builds the programs as scripts/run.sh does, starts
# tarvine-crawl once and builds and checks the Debian package from them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${TARVINE_TEST_BUILD:-build/asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVINE_SANITIZE=ON -DTARVINE_TESTS=ON
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# The programs as users build them (no sanitizers, jemalloc linked) must build and start too.
release=${TARVINE_RELEASE_BUILD:-build/release}
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVINE_TESTS=OFF
cmake --build "$release" -j "$(nproc)"
"$release/downloader/cli/tarvine-crawl" --version
# From that build, the Debian package, with its file list and the validators' verdicts checked.
TARVINE_RELEASE_BUILD=$release scripts/package.sh
