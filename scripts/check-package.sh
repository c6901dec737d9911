#!/usr/bin/env bash
# check-package.sh DEB: checks a built Tarvine package: its file list against
# dist/package-files.txt, its library dependencies, and the verdicts of lintian,
# desktop-file-validate and appstreamcli on what it installs. Names every failed check; exit
# status 1 when any failed.
set -euo pipefail
deb=$(realpath "$1")
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=()

# Files and links as the package installs them, folders left out.
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | LC_ALL=C sort > "$tmp/files"
diff -u dist/package-files.txt "$tmp/files" || failed+=("file list (- expected, + packaged)")

# dpkg-shlibdeps found the libraries the programs link.
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libc6 libcurl4 libsqlite3-0 libonig5 libuchardet0 libwxgtk3.2 libxml2 zlib1g; do
  [[ $depends == *"$lib"* ]] || failed+=("Depends lacks $lib: $depends")
done

dpkg-deb --extract "$deb" "$tmp/root"
desktop-file-validate "$tmp"/root/usr/share/applications/*.desktop || failed+=(desktop-file-validate)
appstreamcli validate --no-net "$tmp"/root/usr/share/metainfo/*.xml || failed+=("appstreamcli validate")
# The metadata's desktop entries and icons are where the software centre looks for them.
appstreamcli validate-tree --no-net "$tmp/root" || failed+=("appstreamcli validate-tree")

# Warnings count as failures too; lintian's infos (hardening flags, .comment sections) are shown
# only with --info.
lintian --fail-on error,warning "$deb" || failed+=(lintian)

if [ ${#failed[@]} -ne 0 ]; then
  printf 'check-package: failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "check-package: $(basename "$deb"): file list, dependencies, lintian, desktop entries and AppStream metadata pass"
