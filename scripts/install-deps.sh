#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests, the fuzz targets (clang and its
# libFuzzer), the benchmarks and the Debian package (scripts/package.sh) need and this machine
# lacks. Idempotent: packages already present are left alone. Runs as root, or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libwxgtk3.2-dev libcurl4-openssl-dev libsqlite3-dev libonig-dev libuchardet-dev libjemalloc-dev
  libxml2-dev zlib1g-dev
  libssl-dev
  libxxhash-dev libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev nlohmann-json3-dev
  gettext
  libx11-dev xvfb xauth xdotool x11-apps xdg-utils imagemagick
  clang libclang-rt-dev
  file scdoc lintian desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
