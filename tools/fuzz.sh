#!/usr/bin/env bash
# Runs one fuzz target with libFuzzer for a while:
#
#     tools/fuzz.sh TARGET SECONDS [libFuzzer options...]
#
# TARGET names fuzz/TARGET.cpp. The target is built with clang in
# build-fuzz/, all of its code instrumented for coverage and checked by
# AddressSanitizer and UBSan, and runs on a working copy of its seed corpus
# fuzz/corpus/TARGET/ (what it learns stays in build-fuzz/corpus/TARGET/).
# An input that crashes it is written to build-fuzz/findings/TARGET/; add it
# to the seed corpus once the fault is fixed, so that every test run tries
# it again. Exit status 0 when nothing was found.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: tools/fuzz.sh TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
if [ ! -f "fuzz/$target.cpp" ] || [ ! -d "fuzz/corpus/$target" ]; then
  echo "no fuzz target $target: fuzz/$target.cpp and fuzz/corpus/$target/ are needed" >&2
  exit 2
fi
tools/install-deps.sh fuzz

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVRK_FUZZ=ON -DVRK_TESTS=OFF -DVRK_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "fuzz_$target"

# Absolute paths: a target may change the current folder while it runs.
work=$PWD/build-fuzz/corpus/$target
findings=$PWD/build-fuzz/findings/$target
mkdir -p "$work" "$findings"
exec "build-fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$findings/" "$@" "$work" "$PWD/fuzz/corpus/$target"
