#!/usr/bin/env bash
# Kills the batch jobs (/C, /S, /SNEW, /R, and /R on a large log during its
# pack) with SIGKILL at random moments and checks what each kill left and
# what a re-run makes of it (tools/trials.py tells what is checked).
#   tools/crash-trials.sh [KILLS [SEED]]   default 50 kills, a random seed
# BUILD names the build folder (default build/). Exit status 1 on a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
exec /usr/bin/python3 tools/trials.py crash "${BUILD:-build}" "${1:-50}" ${2:+"$2"}
