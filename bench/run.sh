#!/usr/bin/env bash
# Runs every benchmark built in <build>/bench and prints its report.
set -euo pipefail
BUILD=${1:-build-bench}
shopt -s nullglob
for b in "$BUILD"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue # skips the generated *_autogen folders
  echo "== $(basename "$b")"
  case "$(basename "$b")" in
    # The GPU view needs an OpenGL display.
    bench_gl_*) xvfb-run -a -s "-screen 0 1920x1080x24" "$b" ;;
    # Starts the editor of this build, fresh and warm, on a display of its own with openbox.
    bench_startup) "$b" "$BUILD/bin/Tessaro" ;;
    *) QT_QPA_PLATFORM=offscreen "$b" ;;
  esac
done

# The editor runs with OMP_WAIT_POLICY=passive unless the caller sets one. Compare the CPU
# renderer under both policies: wall time and the CPU time the process burnt (user + system).
if [ -x "$BUILD/bench/bench_cpurenderer" ]; then
  echo "== OpenMP wait policy (bench_cpurenderer)"
  TIMEFORMAT="   wall %3R s   cpu %3U s user + %3S s system"
  for policy in passive active; do
    echo "-- OMP_WAIT_POLICY=$policy"
    time (OMP_WAIT_POLICY=$policy QT_QPA_PLATFORM=offscreen "$BUILD/bench/bench_cpurenderer")
  done
fi
