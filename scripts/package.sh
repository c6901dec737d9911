#!/usr/bin/env bash
# Builds the Debian package tarvine_VERSION_ARCH.deb in the top folder from a Release build (the
# one scripts/run.sh makes), checks it, and only then gives it that name: a run that fails half-way
# leaves no package named as if it were whole. Installs what is missing through
# scripts/install-deps.sh, or says what is missing and exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! scripts/install-deps.sh; then
  echo "package.sh: the packages above are missing; no package was built" >&2
  exit 1
fi

build=${TARVINE_RELEASE_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVINE_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=tarvine_${version}_$(dpkg --print-architecture).deb
rm -f "$name"
staging=$(mktemp -d "$PWD/.tarvine-package.XXXXXX")
trap 'rm -rf "$staging"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$staging"
scripts/check-package.sh "$staging/$name"
mv "$staging/$name" "$name"
echo "package.sh: built $name"
