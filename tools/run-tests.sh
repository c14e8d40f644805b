#!/usr/bin/env bash
# Builds everything and runs every test: once in build/, where the Debian
# package is built and checked too, once more under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" "$@")
tools/check-package.sh build

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVRK_SANITIZE=ON -DVRK_BENCH=OFF
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" "$@")
