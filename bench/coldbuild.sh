#!/usr/bin/env bash
# Cost of a cold `make test` as CI meets it: a fresh clone of the committed tree, no compiler cache.
# Prints wall and CPU time of the build and the test run, and the size of the build folder.
#   bench/coldbuild.sh                 all cores
#   JOBS=2 CPUS=0,1 bench/coldbuild.sh   two cores (taskset)
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d /tmp/coldbuild.XXXXXX)"
trap 'rm -rf "$work"' EXIT
git clone -q "$src" "$work/tree"
ln -s "$src/.testdata" "$work/tree/.testdata" 2>/dev/null || true
cd "$work/tree"
pin=()
if [ -n "${CPUS:-}" ]; then pin=(taskset -c "$CPUS"); fi
jobs=${JOBS:-$(nproc)}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)   jobs $jobs   cpus ${CPUS:-all}"
export CCACHE_DISABLE=1
TIMEFORMAT="%R s wall, %U s user, %S s system"
echo "-- configure + build"
time "${pin[@]}" make build JOBS="$jobs" >"$work/build.log" 2>&1 || { tail -30 "$work/build.log"; exit 1; }
echo "-- test suite"
time "${pin[@]}" make test JOBS="$jobs" >"$work/test.log" 2>&1 || { tail -30 "$work/test.log"; exit 1; }
grep -E "tests passed|tests failed" "$work/test.log" | tail -1
echo "build folder: $(du -sh build | cut -f1)"
echo "largest test executable: $(ls -S build/tests | head -1) $(du -h build/tests/$(ls -S build/tests | head -1) | cut -f1)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
