#!/usr/bin/env bash
# The site benchmark: generates a synthetic site (about 20,000 pages and 20,000 small contents),
# serves it with nginx on 127.0.0.1, and crawls it to full depth with tarvine-crawl (Release
# build, 10 workers), wget -r and wget2 -r, printing wall time, CPU time, peak memory, requests
# made and contents saved for each. See bench/README.md.
#
#   bench/site/run.sh            # RUNS=3 PAGES=20000 PORT=18431 by default
#   RUNS=1 PAGES=2000 bench/site/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
runs=${RUNS:-3}
pages=${PAGES:-20000}
port=${PORT:-18431}
build=${TARVINE_BENCH_BUILD:-build/bench}
work=${BENCH_WORK:-$root/bench/out/site}

. bench/site/serve.sh
# nginx, wget, GNU time, and wget2 where Debian has it.
install_missing nginx wget time
if ! command -v wget2 >/dev/null && apt-cache show wget2 >/dev/null 2>&1; then
  install_missing wget2
fi
scripts/install-deps.sh
build_release tarvine-crawl
crawl=$(cd "$build" && pwd)/downloader/cli/tarvine-crawl

rm -rf "$work"
mkdir -p "$work/runs"
echo "Generating $pages pages"
g++ -O2 -std=c++17 -o "$work/gensite" bench/site/gensite.cpp
base="http://127.0.0.1:$port"
"$work/gensite" "$work/www" "$base" "$pages"
expected=$(awk '$1 == "contents" {print $2}' "$work/www/expected.txt")
expected_bytes=$(awk '$1 == "bytes" {print $2}' "$work/www/expected.txt")

serve_www /site/index.html

# Runs one crawler under /usr/bin/time in a fresh folder and prints one row of the table.
measure() {
  local name=$1 run=$2; shift 2
  local dir=$work/runs/$name-$run
  rm -rf "$dir" && mkdir -p "$dir"
  local before after
  before=$(wc -l <"$work/access.log")
  (cd "$dir" && /usr/bin/time -v -o "$dir/time.txt" "$@" >"$dir/stdout.txt" 2>"$dir/stderr.txt") || true
  after=$(wc -l <"$work/access.log")
  local wall cpu rss saved bytes
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0;
          for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s}' "$dir/time.txt")
  cpu=$(awk -F': ' '/User time/ {u = $2} /System time/ {s = $2} END {printf "%.2f", u + s}' "$dir/time.txt")
  rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$dir/time.txt")
  saved=$(find "$dir/out" -type f -name 'img*.jpg' | wc -l)
  bytes=$(find "$dir/out" -type f -name 'img*.jpg' -printf '%s\n' | awk '{s += $1} END {print s + 0}')
  printf '%-14s %3s %9s %8s %9s %9s %13s %s\n' "$name" "$run" "$wall" "$cpu" "$rss" \
    "$((after - before))" "$saved/$expected" "$([ "$bytes" = "$expected_bytes" ] && echo ok || echo "bytes $bytes")"
}

printf '%-14s %3s %9s %8s %9s %9s %13s %s\n' tool run "wall s" "cpu s" "peak MB" requests \
  contents "content bytes"
start=$base/site/index.html
for run in $(seq "$runs"); do
  measure tarvine-crawl "$run" "$crawl" -q -l -1 -t 10 -d out "$start"
  measure wget "$run" wget -q -r -l inf -e robots=off -P out "$start"
  if command -v wget2 >/dev/null; then
    measure wget2 "$run" wget2 -q -r -l inf --robots=off --max-threads=10 -P out "$start"
  fi
done
