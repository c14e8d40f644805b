#!/usr/bin/env bash
# Builds the Debian package in a build folder (cpack -G DEB) and checks it:
# the programs and their manual pages are in it, its dependencies are
# declared, and every manual page in it renders without a warning.
#
#     tools/check-package.sh [BUILD_DIR]      (default: build)
#
# Prints the package's file list and its control fields.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

rm -f "$build"/vireka_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$build"/vireka_*.deb)
echo "== $package"
dpkg-deb -c "$package"
dpkg-deb -f "$package" Package Version Depends Suggests

failed=0
listing=$(dpkg-deb -c "$package" | awk '{print $NF}')
for file in usr/bin/vireka usr/bin/vrkdbf usr/bin/vrkdemo \
            usr/share/man/man1/vireka.1 usr/share/man/man1/vrkdbf.1 usr/share/man/man1/vrkdemo.1; do
  if ! grep -qx "\./$file" <<<"$listing"; then
    echo "missing from the package: /$file" >&2
    failed=1
  fi
done
if ! dpkg-deb -f "$package" Depends | grep -q libncursesw; then
  echo "the package declares no dependency on ncursesw" >&2
  failed=1
fi

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$package" "$unpacked"
for page in "$unpacked"/usr/share/man/man1/*.1; do
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$(basename "$page"): $warnings" >&2
    failed=1
  else
    echo "man -l $(basename "$page"): $(MANWIDTH=80 man -E UTF-8 -l "$page" | wc -l) lines, no warnings"
  fi
done
exit $failed
