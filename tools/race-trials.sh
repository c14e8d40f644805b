#!/usr/bin/env bash
# Starts pairs of batch jobs on one installation a few milliseconds apart
# (/R+/R, /R+/C, /C+/S, /S+/S) and checks that no count or change is lost
# or doubled and that every job did its work or said what it found held
# (tools/trials.py tells what is checked).
#   tools/race-trials.sh [PAIRS [SEED]]   default 20 pairs, a random seed
# BUILD names the build folder (default build/). Exit status 1 on a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
exec /usr/bin/python3 tools/trials.py race "${BUILD:-build}" "${1:-20}" ${2:+"$2"}
