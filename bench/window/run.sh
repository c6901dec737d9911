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
root=$PWD
runs=${RUNS:-3}
pages=${PAGES:-20000}
port=${PORT:-18461}
build=${TARVINE_BENCH_BUILD:-build/bench}
work=${BENCH_WORK:-$root/bench/out/window}

. bench/site/serve.sh
install_missing nginx wget
scripts/install-deps.sh
build_release window_stall idle_probe
program=$(cd "$build" && pwd)/bench/window_stall
probe=$(cd "$build" && pwd)/bench/idle_probe

rm -rf "$work"
mkdir -p "$work"
echo "Generating and serving $pages pages"
g++ -O2 -std=c++17 -o "$work/gensite" bench/site/gensite.cpp
"$work/gensite" "$work/www" "http://127.0.0.1:$port" "$pages"
serve_www /site/index.html

# A thread that only ticks runs beside the runs: a gap it shares with the window at the same
# moment (on the monotonic clock both print) is the machine's.
"$probe" &
probe_pid=$!
trap 'kill "$probe_pid" 2>/dev/null || true; stop_nginx' EXIT
for run in $(seq "$runs"); do
  dir=$work/runs/$run
  mkdir -p "$dir/home" "$dir/config"
  echo "run $run"
  (cd "$dir" && HOME=$dir/home XDG_CONFIG_HOME=$dir/config NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "http://127.0.0.1:$port/site/index.html" \
    ${SEARCH_AT:-} | tee "$dir/report.txt")
done
kill -TERM "$probe_pid"
wait "$probe_pid"
