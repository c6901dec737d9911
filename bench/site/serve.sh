#!/usr/bin/env bash
# Generates the synthetic site of the site benchmark and serves it with nginx on 127.0.0.1,
# everything kept in WORK (its pid in WORK/nginx.pid: stop nginx with that process id). Returns
# once the site answers. Needs nginx and wget (bench/site/run.sh installs them).
#
#   bench/site/serve.sh WORK PAGES PORT
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$1
pages=$2
port=$3
base="http://127.0.0.1:$port"

rm -rf "$work/www" "$work/nginx-tmp"
mkdir -p "$work/nginx-tmp"
g++ -O2 -std=c++17 -o "$work/gensite" bench/site/gensite.cpp
"$work/gensite" "$work/www" "$base" "$pages"

# nginx's workers run as an unprivileged user when started by root: let them read the site.
user=$(id -un)
[ "$user" = root ] && user="nobody nogroup"
chmod -R a+rX "$work/www"
d=$work
while [ "$d" != / ]; do chmod a+x "$d" 2>/dev/null || true; d=$(dirname "$d"); done
sed -e "s|@WORK@|$work|g" -e "s|@PORT@|$port|g" -e "s|@USER@|$user|g" \
  bench/site/nginx.conf.in >"$work/nginx.conf"
nginx -c "$work/nginx.conf" -p "$work"
for _ in $(seq 50); do wget -q -O /dev/null "$base/site/index.html" && break; sleep 0.1; done
