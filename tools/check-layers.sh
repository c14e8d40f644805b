#!/usr/bin/env bash
# Fails when a source file includes a folder of a higher layer than its own.
# The layers, lowest first: wnbbase, wnbio, catalog, then maintenance, then
# editor, then program. A test folder tests/X stands at the layer of X;
# tests/support at the table layer, but for screentest.h (the screen layer)
# and installation.* (the catalog layer). tools/ and bench/ and tests/e2e
# stand above everything. Curses may be included only by the terminal
# backend's files that use it.
set -u
top=${1:-$(dirname "$0")/..}
cd "$top" || exit 2

rank() {
  case $1 in
    wnbbase) echo 0 ;; wnbio) echo 1 ;; catalog) echo 2 ;;
    maintenance) echo 3 ;; editor) echo 4 ;; program) echo 5 ;;
    *) echo 99 ;;
  esac
}

failed=0
check() {  # file, its rank
  local file=$1 own=$2 line target
  while IFS= read -r line; do
    target=${line#*\"}; target=${target%%/*}
    [ "$(rank "$target")" -eq 99 ] && continue
    if [ "$(rank "$target")" -gt "$own" ]; then
      echo "$file: includes $target/, a higher layer: ${line}" >&2
      failed=1
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' "$file")
  if [ "$own" -lt 1 ] && grep -q '"support/screentest.h"' "$file"; then
    echo "$file: includes support/screentest.h, which needs the screen layer" >&2
    failed=1
  fi
  if [ "$own" -lt 2 ] && grep -q '"support/installation.h"' "$file"; then
    echo "$file: includes support/installation.h, which needs the catalog layer" >&2
    failed=1
  fi
}

for layer in wnbbase wnbio catalog maintenance editor program; do
  for file in $layer/*.cpp $layer/*.h tests/$layer/*.cpp tests/$layer/*.h; do
    [ -f "$file" ] && check "$file" "$(rank "$layer")"
  done
done
for file in tests/support/*.cpp tests/support/*.h; do
  [ -f "$file" ] || continue
  case $file in
    */screentest.h) check "$file" 1 ;;
    */installation.h | */installation.cpp) check "$file" 2 ;;
    *) check "$file" 0 ;;
  esac
done
# Curses stays inside the terminal backend: only the backend's files that
# draw, read keys or take the terminal over include it.
cursesAllowed='^wnbio/terminal(session|screen|keyboard)\.cpp$'
while IFS= read -r file; do
  if ! [[ $file =~ $cursesAllowed ]]; then
    echo "$file: includes curses outside the terminal backend" >&2
    failed=1
  fi
done < <(grep -rlE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(n?curses|term|ncursesw/[a-z]+)\.h>' \
           wnbbase wnbio catalog maintenance editor program tools tests bench 2>/dev/null)
exit $failed
