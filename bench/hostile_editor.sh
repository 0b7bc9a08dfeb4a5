#!/usr/bin/env bash
# The user's road for hostile pictures: the real editor (under the caller's X display, e.g.
# xvfb-run) opens each hostile file alone in its folder, and a 24 MP photo whose folder also holds
# it (the folder strip reads its neighbours). Prints the editor's peak resident memory (VmHWM) and
# when it went idle (below 5 % of a core for a whole second), sampled for 30 s from the start.
# Each run gets a fresh temporary home. Usage:
#   xvfb-run -a bench/hostile_editor.sh <build>/bin/Tessaro <build-bench>/bench/bench_hostile
set -euo pipefail
EDITOR=$(realpath "$1")
BENCH=$(realpath "$2")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
QT_QPA_PLATFORM=offscreen "$BENCH" --write "$WORK/files"
TICKS=$(getconf CLK_TCK)

measure() { # label, photo to open
  local home="$WORK/home-$RANDOM"
  mkdir -p "$home/.config" "$home/.local/share" "$home/.cache"
  (cd "$(dirname "$EDITOR")" && HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" exec "$EDITOR" "$2" >/dev/null 2>&1) &
  local pid=$!
  local start=$(date +%s%N) idle="" last=0 quiet=0 hwm=0
  for _ in $(seq 1 120); do
    sleep 0.25
    [ -r /proc/$pid/stat ] || break
    local cpu=$(awk '{print $14 + $15}' /proc/$pid/stat)
    hwm=$(awk '/VmHWM/ {print int($2 / 1024)}' /proc/$pid/status)
    # Below 5 % of a core over the last quarter second.
    if [ $(( (cpu - last) * 100 )) -le $(( TICKS * 25 * 5 / 100 )) ]; then
      quiet=$((quiet + 1))
      if [ -z "$idle" ] && [ $quiet -ge 4 ]; then
        idle=$(( ($(date +%s%N) - start) / 1000000 - 1000 ))
      fi
    else
      quiet=0
    fi
    last=$cpu
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$idle" ] && idle="$idle ms" || idle="more than 29 s"
  printf '%-36s peak %5d MiB   idle after %s\n' "$1" "$hwm" "$idle"
}

mkdir -p "$WORK/photo"
cp "$WORK/files/photo.jpg" "$WORK/photo/"
measure "24 MP photo alone" "$WORK/photo/photo.jpg"
for f in hostile.jpg hostile.tif hostile.png hostile.gif; do
  mkdir -p "$WORK/alone-$f" "$WORK/beside-$f"
  cp "$WORK/files/$f" "$WORK/alone-$f/"
  cp "$WORK/files/$f" "$WORK/files/photo.jpg" "$WORK/beside-$f/"
  measure "$f opened" "$WORK/alone-$f/$f"
  measure "24 MP photo beside $f" "$WORK/beside-$f/photo.jpg"
done
