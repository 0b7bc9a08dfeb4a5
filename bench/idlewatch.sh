# Sourced by the bench/hostile_*.sh scripts: starting a program in a fresh home and telling when a
# process went idle (below 5 % of a core for a whole second, sampled every quarter second).
TICKS=$(getconf CLK_TCK)

now_ms() { date +%s%3N; }

# Starts a command from the editor's folder ($EDITOR) with HOME and the XDG folders in the new
# folder <home>, its output to <log>; the process id is left in PID.
#   start_in_home <home> <log> command...
start_in_home() {
  local home=$1 log=$2
  shift 2
  mkdir -p "$home/.config" "$home/.local/share" "$home/.cache"
  # A runtime folder of its own too: without one every program of the user shares one under /tmp,
  # and a print program started there hands over to another's running copy and ends.
  mkdir -p -m 700 "$home/.run"
  (cd "$(dirname "$EDITOR")" && HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/.run" OMP_WAIT_POLICY=passive exec "$@" >"$log" 2>&1) &
  PID=$!
}

# Resets the watch of a process started now.
watch_start() { START=$(now_ms) IDLE="" LAST=0 QUIET=0 HWM=0 CPU=0 COUNTING=1; }

# Waits a quarter second and samples process <pid>: CPU (clock ticks used) and HWM (peak MiB).
# Fails once the process is gone.
watch_sample() {
  sleep 0.25
  [ -r /proc/$1/stat ] || return 1
  CPU=$(awk '{print $14 + $15}' /proc/$1/stat 2>/dev/null) || return 1
  HWM=$(awk '/VmHWM/ {print int($2 / 1024)}' /proc/$1/status 2>/dev/null) || return 1
}

# After each sample: counts quiet quarters and, once COUNTING is set, the first whole quiet second
# sets IDLE (ms from START to that second's beginning). Returns 0 when IDLE was set just now.
watch_idle() {
  local was=$IDLE
  if [ $(( (CPU - LAST) * 100 )) -le $(( TICKS * 25 * 5 / 100 )) ]; then
    QUIET=$((QUIET + 1))
    if [ -n "$COUNTING" ] && [ -z "$IDLE" ] && [ $QUIET -ge 4 ]; then
      IDLE=$(( $(now_ms) - START - 1000 ))
      [ $IDLE -ge 0 ] || IDLE=0
    fi
  else
    QUIET=0
  fi
  LAST=$CPU
  [ -z "$was" ] && [ -n "$IDLE" ]
}

# Two seconds of watching after it went idle: a late rise would still show.
watch_done() { [ -n "$IDLE" ] && [ $(( $(now_ms) - START - IDLE )) -gt 3000 ]; }

# When the editor was asked to open a file, from the time stamp of its "try to open image:" log
# line, in ms since the epoch; nothing before that line is written.
open_asked_ms() {
  local asked
  asked=$(grep -a -m1 'try to open image:' "$1" 2>/dev/null \
    | grep -a -o -m1 '[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\.[0-9][0-9][0-9]' || true)
  [ -z "$asked" ] || date -d "today $asked" +%s%3N
}
