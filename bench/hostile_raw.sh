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
TICKS=$(getconf CLK_TCK)
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"

now_ms() { date +%s%3N; }

# label, file to open
measure() {
  local label=$1 file=$2
  local home="$WORK/home-$RANDOM$RANDOM"
  mkdir -p "$home/.config" "$home/.local/share" "$home/.cache"
  (cd "$(dirname "$EDITOR")" && HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" OMP_WAIT_POLICY=passive exec "$EDITOR" "$file" >"$WORK/log" 2>&1) &
  local pid=$! start last=0 quiet=0 hwm=0 helpers=0 idle="" since=""
  start=$(now_ms)
  for _ in $(seq 1 240); do
    sleep 0.25
    [ -r /proc/$pid/stat ] || break
    local cpu
    cpu=$(awk '{print $14 + $15}' /proc/$pid/stat 2>/dev/null) || break
    hwm=$(awk '/VmHWM/ {print int($2 / 1024)}' /proc/$pid/status 2>/dev/null) || break
    for child in $(pgrep -P $pid tessaro-raw 2>/dev/null || true); do
      local h
      h=$(awk '/VmHWM/ {print int($2 / 1024)}' /proc/$child/status 2>/dev/null || true)
      if [ -n "$h" ] && [ "$h" -gt "$helpers" ]; then helpers=$h; fi
    done
    if [ -z "$since" ]; then
      local asked
      asked=$(grep -a -m1 'try to open image:' "$WORK/log" 2>/dev/null \
        | grep -a -o -m1 '[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\.[0-9][0-9][0-9]' || true)
      if [ -n "$asked" ]; then
        since=$(date -d "today $asked" +%s%3N)
        start=$since
        quiet=0
      fi
    fi
    if [ $(( (cpu - last) * 100 )) -le $(( TICKS * 25 * 5 / 100 )) ]; then
      quiet=$((quiet + 1))
      if [ -n "$since" ] && [ -z "$idle" ] && [ $quiet -ge 4 ]; then
        idle=$(( $(now_ms) - start - 1000 ))
      fi
    else
      quiet=0
    fi
    last=$cpu
    if [ -n "$idle" ] && [ $(( $(now_ms) - start - idle )) -gt 3000 ]; then
      break
    fi
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$idle" ] && idle="$idle ms" || idle="not within 60 s"
  printf '%-30s editor peak %5d MiB   helpers up to %4d MiB   idle after %s\n' "$label" "$hwm" "$helpers" "$idle"
}

mkdir -p "$WORK/alone" "$WORK/beside" "$WORK/photo"
cp "$PHOTO" "$WORK/photo/"
cp "$WORK/files/preview65500.dng" "$WORK/alone/"
cp "$PHOTO" "$WORK/beside/"
for i in 1 2 3 4; do cp "$WORK/files/preview65500.dng" "$WORK/beside/preview65500-$i.dng"; done
measure "the photo alone" "$WORK/photo/$(basename "$PHOTO")"
measure "preview65500.dng opened" "$WORK/alone/preview65500.dng"
measure "four of it beside the photo" "$WORK/beside/$(basename "$PHOTO")"
