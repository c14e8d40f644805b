#!/usr/bin/env bash
# Builds Vireka and a fresh demo installation in demo/, then starts the program on it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRK_TESTS=OFF -DVRK_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)"

rm -rf demo
if [ -x build/vrkdemo ]; then
  build/vrkdemo demo
fi
if [ -x build/vireka ]; then
  exec build/vireka --home demo "$@"
fi
echo "The demo installation is in demo/; the program itself is not built yet."
