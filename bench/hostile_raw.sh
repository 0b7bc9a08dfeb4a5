#!/usr/bin/env bash
# The editor with a 7 KB DNG whose JPEG preview declares 65500 x 65500, on the user's roads, each
# in a process of its own with a fresh temporary home:
#   opened        the editor opens the DNG, alone in its folder;
#   beside        the editor opens an ordinary photo whose folder also holds four copies of it
#                 (the folder strip reads its neighbours).
# Per cell: the peak resident memory of the editor (VmHWM) and the largest of its helpers', and
# when the editor went idle (below 5 % of a core for a whole second, sampled every quarter second,
# counted from its "try to open image:" log line, so the editor's own start is left out). Goals:
# the editor under 700 MB, idle within 3 s of the open.
# Run under an X display, e.g.:
#   xvfb-run -a -s "-screen 0 1920x1080x24" bench/hostile_raw.sh <build>/bin/Tessaro \
#     <build-bench>/bench/bench_hostileraw [ordinary photo, default .testdata/astronaut.png]
set -euo pipefail
EDITOR=$(realpath "$1")
BENCH=$(realpath "$2")
PHOTO=$(realpath "${3:-$(dirname "$0")/../.testdata/astronaut.png}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
QT_QPA_PLATFORM=offscreen "$BENCH" --write "$WORK/files" >/dev/null 2>&1
. "$(dirname "$0")/idlewatch.sh"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"

# label, file to open
measure() {
  local label=$1 file=$2
  start_in_home "$WORK/home-$RANDOM$RANDOM" "$WORK/log" "$EDITOR" "$file"
  local pid=$PID helpers=0 asked
  watch_start
  COUNTING=""
  for _ in $(seq 1 240); do
    watch_sample $pid || break
    for child in $(pgrep -P $pid tessaro-raw 2>/dev/null || true); do
      local h
      h=$(awk '/VmHWM/ {print int($2 / 1024)}' /proc/$child/status 2>/dev/null || true)
      if [ -n "$h" ] && [ "$h" -gt "$helpers" ]; then helpers=$h; fi
    done
    if [ -z "$COUNTING" ]; then
      asked=$(open_asked_ms "$WORK/log")
      if [ -n "$asked" ]; then
        START=$asked COUNTING=1 QUIET=0
      fi
    fi
    watch_idle || true
    ! watch_done || break
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local idle="not within 60 s"
  [ -z "$IDLE" ] || idle="$IDLE ms"
  printf '%-30s editor peak %5d MiB   helpers up to %4d MiB   idle after %s\n' "$label" "$HWM" "$helpers" "$idle"
}

mkdir -p "$WORK/alone" "$WORK/beside" "$WORK/photo"
cp "$PHOTO" "$WORK/photo/"
cp "$WORK/files/preview65500.dng" "$WORK/alone/"
cp "$PHOTO" "$WORK/beside/"
for i in 1 2 3 4; do cp "$WORK/files/preview65500.dng" "$WORK/beside/preview65500-$i.dng"; done
measure "the photo alone" "$WORK/photo/$(basename "$PHOTO")"
measure "preview65500.dng opened" "$WORK/alone/preview65500.dng"
measure "four of it beside the photo" "$WORK/beside/$(basename "$PHOTO")"
