#!/usr/bin/env bash
# The editor's start with a recent-photo list grown far past what the menu shows (a settings file
# edited by hand or by another program): each start in a fresh temporary home whose settings hold
# N entries under "openRecent", no photo opened. Per start: the process's peak resident memory
# (VmHWM), when it went idle (below 5 % of a core for a whole second, sampled every quarter
# second, counted from its start) and the processor time it took until then, also as the
# difference to the start with an empty list.
# Run under an X display, e.g.:
#   xvfb-run -a -s "-screen 0 1920x1080x24" bench/hostile_settings.sh <build>/bin/Tessaro [N ...]
# (default N: 0 10 150000).
set -euo pipefail
EDITOR=$(realpath "$1")
shift
COUNTS=${*:-0 10 150000}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
. "$(dirname "$0")/idlewatch.sh"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"

BASE_CPU=""
BASE_HWM=""
for n in $COUNTS; do
  home="$WORK/home-$n"
  conf="$home/.config/Kelvor Software"
  mkdir -p "$conf"
  # Entries as the editor stores them: full paths, most recent first.
  if [ "$n" -gt 0 ]; then
    awk -v n="$n" 'BEGIN { printf "[General]\nopenRecent="; for (i = 0; i < n; i++) printf "%s/home/user/Pictures/holiday/photo%06d.jpg", (i ? ", " : ""), i; printf "\n" }' \
      >"$conf/Tessaro.conf"
  fi
  start_in_home "$home" "$WORK/start-$n.log" "$EDITOR"
  pid=$PID
  watch_start
  cpu_ms=0
  for _ in $(seq 1 240); do
    watch_sample $pid || break
    if watch_idle; then cpu_ms=$(( CPU * 1000 / TICKS )); fi
    ! watch_done || break
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  size=$(stat -c %s "$conf/Tessaro.conf" 2>/dev/null || echo 0)
  if [ -z "$IDLE" ]; then
    printf '%7d entries (%8d bytes)  peak %5d MiB   not idle within 60 s\n' "$n" "$size" "$HWM"
    continue
  fi
  if [ -z "$BASE_CPU" ]; then
    BASE_CPU=$cpu_ms
    BASE_HWM=$HWM
  fi
  printf '%7d entries (%8d bytes)  peak %5d MiB (%+d)   idle after %6d ms, cpu %6d ms (%+d over no list)\n' \
    "$n" "$size" "$HWM" $((HWM - BASE_HWM)) "$IDLE" "$cpu_ms" $((cpu_ms - BASE_CPU))
done
