#!/usr/bin/env bash
# Runs every benchmark built in <build>/bench and prints its report.
set -euo pipefail
BUILD=${1:-build-bench}
shopt -s nullglob
for b in "$BUILD"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue # skips the generated *_autogen folders
  echo "== $(basename "$b")"
  QT_QPA_PLATFORM=offscreen "$b"
done
