#!/usr/bin/env bash
# Runs one fuzz target with the allocation limit of the reader it feeds: any single allocation
# past that reader's own budget is a finding (libFuzzer's default lets 2 GB pass unnoticed).
#   tests/fuzz/run.sh <build-fuzz folder> <target> [libFuzzer options] [corpus folders]
# e.g. tests/fuzz/run.sh build-fuzz fuzz_imageopen -max_total_time=600 corpus/imageopen
# Corpus and crash paths may be relative to the folder it is started in.
set -euo pipefail
if [ $# -lt 2 ]; then
  sed -n '2,6p' "$0" >&2
  exit 2
fi
BUILD=$1
TARGET=$2
shift 2

# The largest single allocation each reader may make, in MiB, and where that figure comes from.
case "$TARGET" in
  # The guarded picture reader, run with a 16 MiB decode budget by both targets: the decoded
  # picture, a JPEG's buffered coefficients or a scaler's rows never exceed it.
  fuzz_imageopen | fuzz_thumbnail) LIMIT=16 ;;
  # The metadata reader: header-only loads, but a GIF's pixels are decoded when the open road
  # would decode them whole, within its 512 MiB budget.
  fuzz_imagereader) LIMIT=512 ;;
  # The state file reader keeps its pictures and masks within its smallest read budget (256 MiB).
  fuzz_presetfile) LIMIT=256 ;;
  # The RAW helper's reply: a small input carries no image near this; anything larger was
  # allocated on the reply's word alone.
  fuzz_rawreply) LIMIT=64 ;;
  # LUT tables: at most 256^3 entries of three floats (192 MiB).
  fuzz_cubelut | fuzz_lutbin) LIMIT=200 ;;
  # The colorizer's model container: one part of at most 64 MiB.
  fuzz_colorizemodel) LIMIT=64 ;;
  # Masks inflate at most 1032-fold; inputs stay below a few KiB unless a corpus holds larger.
  fuzz_rle) LIMIT=64 ;;
  # Text, JSON and small binary readers: they hold what the input holds, a few times over; none
  # allocates by a count it has not checked against the data.
  fuzz_catalogue | fuzz_clipartorder | fuzz_cropratio | fuzz_curvepreset | fuzz_curvepresetfile | \
    fuzz_customcolors | fuzz_effectjson | fuzz_favorites | fuzz_glamourpreset | fuzz_gpublacklist | \
    fuzz_labelstyle | fuzz_linksfile | fuzz_newsfile | fuzz_resizepresets | fuzz_restoremodel | \
    fuzz_resumeindex | fuzz_searchmap | fuzz_settingsconf | fuzz_settingsformat | fuzz_settingsguard | \
    fuzz_stampwell_formats | \
    fuzz_subpresetjson | fuzz_updatelist) LIMIT=32 ;;
  *)
    echo "no allocation limit known for $TARGET: add it to $0" >&2
    exit 2
    ;;
esac

# The program's own files of the target's format seed it: the text formats' structure sits in
# Qt's parsers, which carry no coverage, so random bytes alone seldom get past them. They are
# only read, after a corpus folder of the caller's own (libFuzzer writes to the first folder).
case "$TARGET" in
  fuzz_effectjson | fuzz_subpresetjson | fuzz_glamourpreset) SEEDS="auto perfectPortrait" ;;
  fuzz_curvepreset | fuzz_curvepresetfile) SEEDS=curvePresets ;;
  fuzz_labelstyle) SEEDS=labelStyles ;;
  fuzz_searchmap) SEEDS=searchMap ;;
  fuzz_cropratio) SEEDS=cropRatio ;;
  fuzz_resizepresets) SEEDS=resizePresets ;;
  *) SEEDS="" ;;
esac
DATA=$(cd "$(dirname "$0")/../../tessaro/data" && pwd)
EXTRA=()
for arg in "$@"; do
  if [[ "$arg" != -* ]] && [ -d "$arg" ]; then
    for s in $SEEDS; do EXTRA+=("$DATA/$s"); done
    break
  fi
done

exec "$BUILD/fuzz/$TARGET" -malloc_limit_mb="$LIMIT" "$@" "${EXTRA[@]}"
