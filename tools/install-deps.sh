#!/usr/bin/env bash
# Installs the Debian packages that building, testing, packaging (cpack's
# dependency list, the manual pages' rendering) and the demo need,
# only those that are missing (apt-get update runs only then). With the
# argument fuzz, also what tools/fuzz.sh needs (clang with libFuzzer).
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libncurses-dev nlohmann-json3-dev
  googletest libgtest-dev
  python3 python3-dbf python3-dbfread python3-jsonschema
  zip unzip tmux
  7zip arj lhasa jlha-utils   # archivers; jlha-utils makes lzh archives for the tests
  dpkg-dev file man-db groff-base
)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
