# Shared by the site benchmarks (sourced, not run): installing what a benchmark lacks, building
# its programs in a Release tree, and serving a folder with nginx on 127.0.0.1. The caller sets
# root (the repository), build, work and port.

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# Installs the Debian packages given that are not installed yet.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# Builds the targets given in the Release tree $build.
build_release() {
  echo "Building $* (Release) in $build"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVINE_TESTS=OFF \
    -DTARVINE_BENCH=ON >/dev/null
  cmake --build "$build" --target "$@" >/dev/null
}

# Serves $work/www with nginx on 127.0.0.1:$port until the calling script exits, and returns once
# it answers for the path $1; every request is logged in $work/access.log.
serve_www() {
  # nginx's workers run as an unprivileged user when started by root: let them read the site.
  local user d
  user=$(id -un)
  [ "$user" = root ] && user="nobody nogroup"
  chmod -R a+rX "$work/www"
  d=$work
  while [ "$d" != / ]; do chmod a+x "$d" 2>/dev/null || true; d=$(dirname "$d"); done
  mkdir -p "$work/nginx-tmp"
  sed -e "s|@WORK@|$work|g" -e "s|@PORT@|$port|g" -e "s|@USER@|$user|g" \
    "$root/bench/site/nginx.conf.in" >"$work/nginx.conf"
  nginx -c "$work/nginx.conf" -p "$work"
  trap stop_nginx EXIT
  for _ in $(seq 50); do wget -q -O /dev/null "http://127.0.0.1:$port$1" && return 0; sleep 0.1; done
}

stop_nginx() { [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true; }
