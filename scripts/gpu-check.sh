#!/usr/bin/env bash
# The build on a machine with a GPU, checked in one go: builds if needed,
# prints the renderer the headless context gets, runs the GL test suites on
# it, writes stills at the key times on it and on llvmpipe and reports how far
# apart they are, and runs the show benchmark. Made for an NVIDIA machine and
# to fit in 8 minutes once built; --cpu runs every step on llvmpipe at
# 640x360, to check the script itself on a machine without a GPU.
#
# usage: scripts/gpu-check.sh [--cpu] [--size WxH] [--bench-size WxH] [--times T,...]
#                             [--ref-dir DIR] [--out DIR] [--jobs N] [--skip-tests] [--skip-bench]
#   --cpu             everything on llvmpipe (renderer cpu), sizes 640x360 unless given
#   --size WxH        size of the stills (default 1920x1080)
#   --bench-size WxH  VELM_BENCH_SIZE of the show benchmark (default 1920x1080)
#   --times T,...     music times of the stills in seconds (default the key times)
#   --ref-dir DIR     llvmpipe stills made before (same size and times), used as they are
#                     instead of being made again
#   --out DIR         where the stills go (default out/gpu-check)
#   --jobs N          build jobs (default 2)
#   --skip-tests, --skip-bench  leave out those steps
# The same settings come from the environment as GPU_CHECK_SIZE, GPU_CHECK_BENCH_SIZE,
# GPU_CHECK_TIMES, GPU_CHECK_REF_DIR, GPU_CHECK_OUT and JOBS; flags win.
# Exit status: 0 when every step that ran passed, 1 when one failed, 2 on bad usage.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

renderer=gpu
size=${GPU_CHECK_SIZE:-}
bench_size=${GPU_CHECK_BENCH_SIZE:-}
times=${GPU_CHECK_TIMES:-5,20,45,60,90,120,140,150,160,180,210}
ref_dir=${GPU_CHECK_REF_DIR:-}
out=${GPU_CHECK_OUT:-out/gpu-check}
jobs=${JOBS:-2}
run_tests=1
run_bench=1

usage() { sed -n '9,22p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --cpu) renderer=cpu ;;
    --size) size=${2:?}; shift ;;
    --bench-size) bench_size=${2:?}; shift ;;
    --times) times=${2:?}; shift ;;
    --ref-dir) ref_dir=${2:?}; shift ;;
    --out) out=${2:?}; shift ;;
    --jobs) jobs=${2:?}; shift ;;
    --skip-tests) run_tests=0 ;;
    --skip-bench) run_bench=0 ;;
    -h|--help) usage ;;
    *) echo "gpu-check: unknown option $1" >&2; usage ;;
  esac
  shift
done
default_size=1920x1080
[ "$renderer" = cpu ] && default_size=640x360
size=${size:-$default_size}
bench_size=${bench_size:-$default_size}
for s in "$size" "$bench_size"; do
  [[ "$s" =~ ^[0-9]+x[0-9]+$ ]] || { echo "gpu-check: bad size '$s' (expected WxH)" >&2; exit 2; }
done
[[ "$jobs" =~ ^[0-9]+$ ]] || { echo "gpu-check: bad --jobs '$jobs'" >&2; exit 2; }

BUILD=build
started=$SECONDS
results=()
failed=0
step_started=0
step() {
  step_started=$SECONDS
  echo
  echo "=== $* ==="
}
# step_end PASS|FAIL|SKIP "what": one line of the summary.
step_end() {
  local took=$((SECONDS - step_started))
  results+=("$(printf '%-5s %4d s  %s' "$1" "$took" "$2")")
  [ "$1" = FAIL ] && failed=1
  echo "--- $1 ($took s)"
}
summary() {
  echo
  echo "=== summary (renderer asked for: $renderer) ==="
  printf '%s\n' "${results[@]}"
  local total=$((SECONDS - started))
  echo "total $total s"
  [ "$total" -gt 480 ] && echo "note: over the 8 minutes this check is meant to fit in"
}
# velm-capture rewrites one progress line in place: keep its last state only.
capture_log() {
  tr '\r' '\n' | awk '/^frame / { last = $0; next }
                      /^ *$/ { next }
                      { if (last != "") print last; last = ""; print }
                      END { if (last != "") print last }'
}

echo "gpu-check: renderer $renderer, stills $size at $times, benchmark $bench_size, output $out"

step "build"
build() {
  if [ ! -f "$BUILD/build.ninja" ]; then make build JOBS="$jobs"; else cmake --build "$BUILD" -j "$jobs"; fi
}
if build; then step_end PASS "build"; else step_end FAIL "build"; summary; exit 1; fi

step "renderer"
if "$BUILD/tools/velm-gfx-info" --renderer "$renderer"; then
  step_end PASS "renderer ($renderer)"
else
  step_end FAIL "renderer: no $renderer renderer here (on a machine without a GPU, try --cpu)"
  summary
  exit 1
fi

if [ "$run_tests" = 1 ]; then
  step "GL test suites on $renderer (VELM_RENDERER=$renderer)"
  # The suites that draw through the headless device; capture runs the
  # velm-capture program, which picks its renderer itself (auto).
  if VELM_RENDERER=$renderer ctest --test-dir "$BUILD" --output-on-failure \
       -R '^(gfx_gl|engine|scene|geometry|post|particles|text|capture)$'; then
    step_end PASS "GL test suites"
  else
    step_end FAIL "GL test suites"
  fi
else
  step "GL test suites"; echo "skipped (--skip-tests)"; step_end SKIP "GL test suites"
fi

stills=$out/stills-$renderer
step "stills on $renderer at $size"
rm -rf "$stills"
"$BUILD/capture/velm-capture" --renderer "$renderer" --size "$size" --at "$times" --png-dir "$stills" 2>&1 | capture_log
if [ "${PIPESTATUS[0]}" -eq 0 ]; then step_end PASS "stills on $renderer in $stills"; else step_end FAIL "stills on $renderer"; fi

step "llvmpipe reference stills at $size"
if [ -n "$ref_dir" ]; then
  echo "using the stills in $ref_dir (--ref-dir)"
  if [ -d "$ref_dir" ]; then step_end PASS "reference stills from $ref_dir"; else step_end FAIL "no folder $ref_dir"; fi
else
  ref_dir=$out/stills-llvmpipe
  rm -rf "$ref_dir"
  "$BUILD/capture/velm-capture" --renderer cpu --size "$size" --at "$times" --png-dir "$ref_dir" 2>&1 | capture_log
  if [ "${PIPESTATUS[0]}" -eq 0 ]; then step_end PASS "llvmpipe stills in $ref_dir"; else step_end FAIL "llvmpipe stills"; fi
fi

step "difference per still, $renderer against llvmpipe (0..255 per channel)"
if "$BUILD/tools/still_diff/velm-still-diff" "$stills" "$ref_dir"; then
  step_end PASS "stills agree"
else
  step_end FAIL "stills differ grossly, or one is missing (see the table)"
fi

step "show benchmark at $bench_size, drawn frames only"
if [ "$run_bench" = 0 ]; then
  echo "skipped (--skip-bench)"
  step_end SKIP "show benchmark"
elif [ -z "$(VELM_RENDERER=$renderer VELM_BENCH_SIZE=$bench_size "$BUILD/bench/velm_show_bench" \
               --benchmark_list_tests --benchmark_filter=ShowFrame 2>/dev/null)" ]; then
  echo "skipped: no benchmark in $BUILD/bench/velm_show_bench matches 'ShowFrame' (the show benchmark is not in this build)"
  step_end SKIP "show benchmark: not in this build"
elif VELM_RENDERER=$renderer VELM_BENCH_SIZE=$bench_size "$BUILD/bench/velm_show_bench" --benchmark_filter=ShowFrame; then
  step_end PASS "show benchmark (the labels name the renderer)"
else
  step_end FAIL "show benchmark"
fi

summary
exit $failed
