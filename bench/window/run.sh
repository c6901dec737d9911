#!/usr/bin/env bash
# The window's event-loop stall: builds window_stall in a Release tree (build/bench, or
# $TARVINE_BENCH_BUILD), serves the site benchmark's synthetic site with nginx, and crawls it
# from the main window under Xvfb with the log shown, RUNS times. Each run prints the longest
# time the event loop went without turning. See bench/README.md.
#
#   bench/window/run.sh          # RUNS=3 PAGES=20000 PORT=18461 by default
#   SEARCH_AT=5000 PAGES=2000 RUNS=1 bench/window/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${RUNS:-3}
pages=${PAGES:-20000}
port=${PORT:-18461}
build=${TARVINE_BENCH_BUILD:-build/bench}
work=${BENCH_WORK:-$PWD/bench/out/window}

echo "Building window_stall (Release) in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVINE_TESTS=OFF -DTARVINE_BENCH=ON \
  >/dev/null
cmake --build "$build" --target window_stall >/dev/null
program=$(cd "$build" && pwd)/bench/window_stall

rm -rf "$work"
mkdir -p "$work"
echo "Generating and serving $pages pages"
bench/site/serve.sh "$work" "$pages" "$port"
stop_nginx() { [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true; }
trap stop_nginx EXIT

for run in $(seq "$runs"); do
  dir=$work/runs/$run
  mkdir -p "$dir/home" "$dir/config"
  echo "run $run"
  (cd "$dir" && HOME=$dir/home XDG_CONFIG_HOME=$dir/config NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "http://127.0.0.1:$port/site/index.html" \
    ${SEARCH_AT:-} | tee "$dir/report.txt")
done
