#!/usr/bin/env bash
# The real-tree benchmark: three documentation trees from Debian packages (python3.11-doc,
# postgresql-doc-15, gimp-help-en), served by nginx on 127.0.0.1 as the synthetic site is, each
# crawled to full depth in the same run by
#   - tarvine-crawl with 10 page workers,
#   - limit: plain parallel header then body requests of exactly the URLs that crawl asked
#     for, at the same parallelism (bench/site/limit.cpp),
#   - wget2 -r with 10 threads.
# Every row says whether the crawl saved every content of the tree, each equal to the served
# file. See bench/README.md.
#
#   bench/site/trees.sh               # RUNS=3 PORT=18432 TREES="python postgresql gimp"
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
runs=${RUNS:-3}
port=${PORT:-18432}
trees=${TREES:-python postgresql gimp}
build=${TARVINE_BENCH_BUILD:-build/bench}
work=${BENCH_WORK:-$root/bench/out/trees}
extensions=png,svg,jpg,gif
base="http://127.0.0.1:$port"

. bench/site/serve.sh
install_missing nginx wget wget2 time python3 python3.11-doc postgresql-doc-15 gimp-help-en
scripts/install-deps.sh
build_release tarvine-crawl limit
crawl=$(cd "$build" && pwd)/downloader/cli/tarvine-crawl
limit=$(cd "$build" && pwd)/bench/limit

# Where each package puts its tree; copied whole, links resolved, so nginx serves plain files.
declare -A source=(
  [python]=/usr/share/doc/python3.11/html
  [postgresql]=/usr/share/doc/postgresql-doc-15/html
  [gimp]=/usr/share/gimp/2.0/help/en
)
rm -rf "$work"
mkdir -p "$work/www" "$work/runs"
for tree in $trees; do
  cp -rL "${source[$tree]}" "$work/www/$tree"
  python3 bench/site/treecontents.py list "$work/www" "/$tree/index.html" "$extensions" \
    >"$work/$tree-expected.txt"
done
serve_www "/${trees%% *}/index.html"

# Runs one command in a fresh folder under /usr/bin/time and prints one row of the table.
measure() {
  local tree=$1 name=$2 run=$3 check=$4; shift 4
  local dir=$work/runs/$tree-$name-$run
  rm -rf "$dir" && mkdir -p "$dir"
  local before after
  before=$(wc -l <"$work/access.log")
  (cd "$dir" && /usr/bin/time -f '%e %U %S %M' -o "$dir/time.txt" "$@" >"$dir/stdout.txt" \
    2>"$dir/stderr.txt") || true
  after=$(wc -l <"$work/access.log")
  sed -n "$((before + 1)),${after}p" "$work/access.log" >"$dir/requests.log"
  local verdict=-
  case $check in
    exact) verdict=$(python3 bench/site/treecontents.py check "$work/www" \
      "$work/$tree-expected.txt" "$dir/out" "$extensions") ;;
    superset) verdict=$(python3 bench/site/treecontents.py check "$work/www" \
      "$work/$tree-expected.txt" "$dir/out" "$extensions" superset) ;;
  esac
  # The figures are time's last line: a non-zero exit status is said on a line before it.
  local wall cpu rss
  read -r wall cpu rss < <(tail -n 1 "$dir/time.txt" | awk '{printf "%s %.2f %.1f\n", $1, $2 + $3, $4 / 1024}')
  printf '%-11s %-14s %3s %7s %7s %8s %9s %8s %s\n' "$tree" "$name" "$run" "$wall" "$cpu" "$rss" \
    "$((after - before))" "$(wc -l <"$work/$tree-expected.txt")" "$verdict"
}

# The URLs a crawl's requests in $1 (nginx's log) asked for with method $2, once each, in order.
requested() {
  awk -v method="\"$2" -v base="$base" '$6 == method {print base $7}' "$1" | awk '!seen[$0]++'
}

printf '%-11s %-14s %3s %7s %7s %8s %9s %8s %s\n' tree tool run "wall s" "cpu s" "peak MB" \
  requests contents complete
for tree in $trees; do
  start=$base/$tree/index.html
  for run in $(seq "$runs"); do
    measure "$tree" tarvine-crawl "$run" exact \
      "$crawl" -q -l -1 -t 10 -e "$extensions" -d out "$start"
    requests=$work/runs/$tree-tarvine-crawl-$run/requests.log
    requested "$requests" HEAD >"$work/$tree-head.txt"
    requested "$requests" GET >"$work/$tree-get.txt"
    measure "$tree" limit "$run" - "$limit" 10 "$work/$tree-head.txt" "$work/$tree-get.txt"
    measure "$tree" wget2 "$run" superset \
      wget2 -q -r -l inf --robots=off --max-threads=10 -P out "$start"
  done
done
