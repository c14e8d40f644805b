#!/usr/bin/env bash
# Builds Vireka and a fresh demo installation in demo/, then starts the program on it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRK_TESTS=OFF -DVRK_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)"

rm -rf demo
build/vrkdemo demo
exec build/vireka --home demo "$@"
