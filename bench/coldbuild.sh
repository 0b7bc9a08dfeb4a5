#!/usr/bin/env bash
# Cost of a cold `make test` as CI meets it: a fresh clone of the committed tree, no compiler cache.
# Prints wall and CPU time of the build and the test run, and the size of the build folder.
#   bench/coldbuild.sh                 all cores
#   JOBS=2 CPUS=0,1 bench/coldbuild.sh   two cores (taskset)
#   WARM=1 bench/coldbuild.sh          with the shared compiler cache, as a second clone meets it:
#                                      also prints its hits and misses
#   NOTEST=1 ...                       the build only
#   REF=main ...                       another commit of the tree (before/after figures)
#   CMAKE_FLAGS=-DTESSARO_UNITY=OFF ...  with other configure options
#   KEEP=folder ...                    keeps the build's .ninja_log and logs there (per-step times)
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d /tmp/coldbuild.XXXXXX)"
trap 'rm -rf "$work"' EXIT
git clone -q "$src" "$work/tree"
ln -s "$src/.testdata" "$work/tree/.testdata" 2>/dev/null || true
cd "$work/tree"
if [ -n "${REF:-}" ]; then git checkout -q "$REF"; fi
echo "tree: $(git log --oneline -1 | cut -c1-70)"
pin=()
if [ -n "${CPUS:-}" ]; then pin=(taskset -c "$CPUS"); fi
jobs=${JOBS:-$(nproc)}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)   jobs $jobs   cpus ${CPUS:-all}"
if [ -n "${WARM:-}" ]; then
  export CCACHE_LOGFILE="$work/ccache.log"
else
  export CCACHE_DISABLE=1
fi
TIMEFORMAT="%R s wall, %U s user, %S s system"
echo "-- configure + build"
time "${pin[@]}" make build JOBS="$jobs" >"$work/build.log" 2>&1 || { tail -30 "$work/build.log"; exit 1; }
if [ -n "${WARM:-}" ]; then
  hits=$(grep -cE "Result: (direct|preprocessed)_cache_hit" "$work/ccache.log" || true)
  misses=$(grep -c "Result: cache_miss" "$work/ccache.log" || true)
  echo "compiler cache: $hits hits, $misses misses"
  # The log interleaves the parallel compiles; each line carries its process id.
  awk '/Command line:/ { match($0, / -c [^ ]+/); src[$2] = substr($0, RSTART + 4, RLENGTH - 4) }
       /Result: cache_miss/ { print "  missed: " src[$2] }' "$work/ccache.log" \
    | sed "s|$work/tree/||" | head -40
fi
if [ -z "${NOTEST:-}" ]; then
  echo "-- test suite"
  time "${pin[@]}" make test JOBS="$jobs" >"$work/test.log" 2>&1 || { tail -30 "$work/test.log"; exit 1; }
  grep -E "tests passed|tests failed" "$work/test.log" | tail -1
fi
echo "build folder: $(du -sh build | cut -f1)"
echo "largest test executable: $(ls -S build/tests | head -1) $(du -h build/tests/$(ls -S build/tests | head -1) | cut -f1)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "${KEEP:-}" ]; then
  mkdir -p "$KEEP"
  cp build/.ninja_log "$work/build.log" "$KEEP/"
  if [ -f "$work/test.log" ]; then cp "$work/test.log" "$KEEP/"; fi
fi
