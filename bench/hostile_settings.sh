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
TICKS=$(getconf CLK_TCK)
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"

now_ms() { date +%s%3N; }

BASE_CPU=""
BASE_HWM=""
for n in $COUNTS; do
  home="$WORK/home-$n"
  conf="$home/.config/Kelvor Software"
  mkdir -p "$conf" "$home/.local/share" "$home/.cache"
  # Entries as the editor stores them: full paths, most recent first.
  if [ "$n" -gt 0 ]; then
    awk -v n="$n" 'BEGIN { printf "[General]\nopenRecent="; for (i = 0; i < n; i++) printf "%s/home/user/Pictures/holiday/photo%06d.jpg", (i ? ", " : ""), i; printf "\n" }' \
      >"$conf/Tessaro.conf"
  fi
  log="$WORK/start-$n.log"
  (cd "$(dirname "$EDITOR")" && HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" OMP_WAIT_POLICY=passive exec "$EDITOR" >"$log" 2>&1) &
  pid=$!
  start=$(now_ms)
  idle="" last=0 quiet=0 hwm=0 cpu=0 cpu_ms=0
  for _ in $(seq 1 240); do
    sleep 0.25
    [ -r /proc/$pid/stat ] || break
    cpu=$(awk '{print $14 + $15}' /proc/$pid/stat 2>/dev/null) || break
    hwm=$(awk '/VmHWM/ {print int($2 / 1024)}' /proc/$pid/status 2>/dev/null) || break
    if [ $(( (cpu - last) * 100 )) -le $(( TICKS * 25 * 5 / 100 )) ]; then
      quiet=$((quiet + 1))
      if [ -z "$idle" ] && [ $quiet -ge 4 ]; then
        idle=$(( $(now_ms) - start - 1000 ))
        cpu_ms=$(( cpu * 1000 / TICKS ))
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
  size=$(stat -c %s "$conf/Tessaro.conf" 2>/dev/null || echo 0)
  if [ -z "$idle" ]; then
    printf '%7d entries (%8d bytes)  peak %5d MiB   not idle within 60 s\n' "$n" "$size" "$hwm"
    continue
  fi
  if [ -z "$BASE_CPU" ]; then
    BASE_CPU=$cpu_ms
    BASE_HWM=$hwm
  fi
  printf '%7d entries (%8d bytes)  peak %5d MiB (%+d)   idle after %6d ms, cpu %6d ms (%+d over no list)\n' \
    "$n" "$size" "$hwm" $((hwm - BASE_HWM)) "$idle" "$cpu_ms" $((cpu_ms - BASE_CPU))
done
