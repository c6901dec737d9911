#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts the downloader window. Without a
# display it says how to crawl from the terminal with tarvine-crawl instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${TARVINE_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVINE_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here, so the window cannot open. Crawl from the terminal instead:"
  echo "  $build/downloader/cli/tarvine-crawl --dir ~/TarvineDownloader http://example.test/"
  echo "(tarvine-crawl --help lists the options.)"
  exit 0
fi
exec "$build/downloader/ui/TarvineDownloader" "$@"
