#!/usr/bin/env bash
# The user's roads for hostile pictures, each in a process of its own with a fresh temporary home:
#   opened      the real editor opens the hostile file, alone in its folder;
#   beside      the real editor opens an ordinary photo whose folder also holds the hostile file
#               (the folder strip reads its neighbours);
#   background  the real main window (bench_hostile --background) opens the ordinary photo, runs
#               the extraction to its background step and takes the hostile file as background.
# Hostile files: a JPEG frame of 60000 x 60000, a deflate TIFF of 30000 x 30000 with shared strips,
# a PNG of one colour 20000 x 20000, a GIF screen of 16000 x 16000 and a DNG declaring a
# 20000 x 20000 sensor; pictures in other formats named as photos, each hiding a 40000 x 40000
# PNG: an icon whose entry says 1 x 1 (hostile-icon.png), a vector picture holding it as a data:
# address (hostile-vector.png) and a 162-byte vector picture naming it beside it (hostile-tiny.jpg,
# copied with its huge.png); TIFFs whose samples ask the decoder for more than their pixels: a
# palette picture of 400 x 300 with 5633 samples a pixel in one strip (hostile-samples.tif, 676 MB
# of strip), the same at 1000 x 1000 (hostile-samples1000.tif, 5.6 GB) and grey with 5632 extra
# samples at 1000 x 1000 (hostile-extras.tif); a 16 x 16 TIFF whose EXIF thumbnail declares
# 20000 x 20000 (hostile-exifthumb.tif, decoded by the metadata reader's library); files that cost
# time rather than size: a progressive JPEG of 60000 scans claiming 5000 x 5000
# (hostile-scans.jpg), a PNG of 900 compressed text chunks of 8 MB each (hostile-text.png) and a
# 75 KB GIF of one colour 10000 x 10000 (hostile-onecolour.gif); then the ordinary photo and a
# 24 MP JPEG alone for comparison.
# FILES="hostile-icon.png ..." measures only those; ROADS="opened beside" leaves out the rest.
# Per cell: the process's peak resident memory (VmHWM), when it went idle (below 5 % of a core for
# a whole second, sampled every quarter second; counted from the moment the editor is asked to
# open the file, the time stamp of its "try to open image:" log line, so the editor's own start is
# left out; for the background road from the click on the picture), the processor time the whole
# process took until then (from its start; the background road from the click), which a loaded
# machine does not stretch as it stretches the wall-clock time, both also as the difference to
# the ordinary photo alone, and what became of the hostile file, from the log. Goals: under
# 700 MB, idle within 3 s. With
# SHOW_BLOCKS=1 the large memory blocks each process holds at its sampled peak and once idle are
# listed too (the kernel merges neighbouring blocks, so one figure may be two allocations).
# Every cell is a first start: its fresh home has no cache, so the face detector is decoded in
# each (over a second of one core), which a user's later starts read back from the cache.
# Run under an X display, e.g.:
#   xvfb-run -a -s "-screen 0 1920x1080x24" bench/hostile_editor.sh <build>/bin/Tessaro \
#     <build-bench>/bench/bench_hostile [ordinary photo, default .testdata/astronaut.png]
set -euo pipefail
EDITOR=$(realpath "$1")
BENCH=$(realpath "$2")
PHOTO=$(realpath "${3:-$(dirname "$0")/../.testdata/astronaut.png}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# WRITTEN=<folder> takes the files from there (written by a newer bench_hostile --write), so an
# older build can be measured on them.
if [ -n "${WRITTEN:-}" ]; then
  cp -r "$WRITTEN" "$WORK/files"
else
  QT_QPA_PLATFORM=offscreen "$BENCH" --write "$WORK/files" >/dev/null 2>&1
fi
. "$(dirname "$0")/idlewatch.sh"
PHOTO_NAME=$(basename "$PHOTO")
echo "load: $(cut -d' ' -f1-3 /proc/loadavg); ordinary photo $PHOTO_NAME"

# label, log file, hostile file name (for the outcome), command...
measure() {
  local label=$1 log=$2 hostile=$3
  shift 3
  start_in_home "$WORK/home-$RANDOM$RANDOM" "$log" "$@"
  local pid=$PID peak_rss=0 peak_blocks="" cpu_start=0 cpu_ms=0 asked
  watch_start
  COUNTING=""
  for _ in $(seq 1 160); do
    watch_sample $pid || break
    if [ -n "${SHOW_BLOCKS:-}" ]; then
      local rss
      rss=$(awk '/VmRSS/ {print int($2 / 1024)}' /proc/$pid/status 2>/dev/null) || break
      if [ "$rss" -gt "$peak_rss" ]; then
        peak_rss=$rss
        peak_blocks=$(big_blocks $pid)
      fi
    fi
    if [ -z "$COUNTING" ]; then
      if grep -q '^START ' "$log" 2>/dev/null; then
        # The background road counts from the click, which the bench logs.
        START=$(grep -m1 '^START ' "$log" | cut -d' ' -f2)
        cpu_start=$CPU LAST=$CPU COUNTING=1 QUIET=0
        continue
      elif [[ "$hostile" != -* ]]; then
        # The editor's own start is not counted: from the moment it is asked to open the file.
        asked=$(open_asked_ms "$log")
        if [ -n "$asked" ]; then
          START=$asked COUNTING=1 QUIET=0
        elif [ $(( $(now_ms) - START )) -gt 20000 ]; then
          COUNTING=1
        fi
      fi
    fi
    if watch_idle; then cpu_ms=$(( (CPU - cpu_start) * 1000 / TICKS )); fi
    ! watch_done || break
  done
  # Where the memory stays once idle.
  local blocks=""
  [ -z "${SHOW_BLOCKS:-}" ] || blocks=$(big_blocks $pid)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  IDLE_MS=${IDLE:-40000}
  CPU_MS=$cpu_ms
  local idle
  if [ -z "$IDLE" ]; then
    idle="not within 40 s"
  elif [[ "$hostile" != -* ]] && [ -n "${BASE_MS:-}" ]; then
    idle="$IDLE ms, cpu $cpu_ms ms ($((IDLE - BASE_MS)), $((cpu_ms - BASE_CPU_MS)) over the photo alone)"
  else
    idle="$IDLE ms, cpu $cpu_ms ms"
  fi
  local outcome
  outcome=$(outcome_of "$log" "$hostile")
  printf '%-28s peak %5d MiB   idle after %-52s %s\n' "$label" "$HWM" "$idle" "$outcome"
  [ -z "$blocks" ] || printf '%-28s blocks of 8 MiB and more, MiB resident: idle %s; at the sampled peak (%d MiB) %s\n' \
    "" "$blocks" "$peak_rss" "$peak_blocks"
}

# The large anonymous blocks of a process (each large allocation is a mapping of its own), in MiB
# resident, largest first.
big_blocks() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / {anon = ($6 == "")} /^Rss:/ {if (anon && $2 >= 8192) printf "%d ", $2 / 1024}' \
    /proc/$1/smaps 2>/dev/null | tr ' ' '\n' | sort -rn | tr '\n' ' '
}

# What the log says became of the hostile file (and whether the photo opened).
outcome_of() {
  local log=$1 hostile=${2#-}
  local said
  said=$(grep -m1 '^OUTCOME ' "$log" | cut -d' ' -f2- || true)
  if [ -z "$said" ]; then
    said=$(grep -a -E "image ?(refused|reduced):|can't (open|load)|refus" "$log" | grep -a -F "/$hostile\"" \
      | head -2 | sed 's/\x1b\[[0-9;]*m//g; s|"[^"]*/\([^"/]*\)"|"\1"|g; s/^[0-9:. ]*//; s/ :0 *$//' \
      | cut -c1-100 | paste -sd'|' || true)
    [ -z "$said" ] && said="no word on $hostile"
  fi
  if grep -a -q "image size QSize" "$log"; then
    said="$said; opened $(grep -a -m1 -o 'image size QSize([0-9, ]*)' "$log" | sed 's/image size //')"
  fi
  echo "$said"
}

# The editor's start counts in the time to idle of the roads it opens: the ordinary photo alone is
# the base the other cells are compared with.
for f in photo.jpg "$PHOTO_NAME"; do
  mkdir -p "$WORK/alone-$f"
  if [ "$f" = photo.jpg ]; then cp "$WORK/files/$f" "$WORK/alone-$f/"; else cp "$PHOTO" "$WORK/alone-$f/"; fi
  measure "$f alone" "$WORK/alone-$f.log" "$f" "$EDITOR" "$WORK/alone-$f/$f"
done
BASE_MS=${IDLE_MS:-}
BASE_CPU_MS=${CPU_MS:-0}
ROADS=${ROADS:-opened beside background}
for f in ${FILES:-hostile.jpg hostile.tif hostile.png hostile.gif hostile.dng hostile-icon.png hostile-vector.png hostile-tiny.jpg hostile-samples.tif hostile-samples1000.tif hostile-extras.tif hostile-exifthumb.tif hostile-scans.jpg hostile-text.png hostile-onecolour.gif}; do
  mkdir -p "$WORK/alone-$f" "$WORK/beside-$f" "$WORK/background-$f"
  cp "$WORK/files/$f" "$WORK/alone-$f/"
  cp "$WORK/files/$f" "$PHOTO" "$WORK/beside-$f/"
  cp "$PHOTO" "$WORK/background-$f/"
  # The picture the vector one names lies beside it.
  if [ "$f" = hostile-tiny.jpg ]; then
    cp "$WORK/files/huge.png" "$WORK/alone-$f/"
    cp "$WORK/files/huge.png" "$WORK/beside-$f/"
  fi
  [[ " $ROADS " != *" opened "* ]] || measure "$f opened" "$WORK/opened-$f.log" "$f" "$EDITOR" "$WORK/alone-$f/$f"
  [[ " $ROADS " != *" beside "* ]] || measure "$f beside the photo" "$WORK/beside-$f.log" "$f" "$EDITOR" "$WORK/beside-$f/$PHOTO_NAME"
  [[ " $ROADS " != *" background "* ]] || measure "$f as background" "$WORK/background-$f.log" "-$f" \
    "$BENCH" --background "$WORK/background-$f/$PHOTO_NAME" "$WORK/alone-$f/$f"
done
