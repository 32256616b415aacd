#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) into build-fuzz/ and
# runs each one. Usage:
#   scripts/fuzz.sh            each target for 1000000 executions
#   scripts/fuzz.sh --brief    each target for 30000 executions from a fixed
#                              random seed and a fresh corpus, so a CI run is
#                              repeatable: it checks that nothing found before
#                              comes back, while the long runs look for new faults
#   VELM_FUZZ_MODEL=OFF scripts/fuzz.sh  without the model import target, which
#                              compiles the whole engine with clang first
# Seeds come from data/ (made by the build) and tests/fixtures/; findings are
# written to build-fuzz/findings/<target>/ and make the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=1000000
brief=0
if [[ "${1:-}" == "--brief" ]]; then runs=30000; brief=1; fi
CXX=${CXX:-clang++-14}
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER="$CXX" -DVELM_FUZZ_MODEL="${VELM_FUZZ_MODEL:-ON}" >/dev/null
cmake --build build-fuzz -j "${JOBS:-2}"

rm -rf build-fuzz/seeds
seed() {  # target, then files or folders to copy into its seeds
  local dir=build-fuzz/seeds/$1; shift
  mkdir -p "$dir"
  for f in "$@"; do [[ -e $f ]] && cp -r "$f" "$dir/" 2>/dev/null || true; done
}
seed fuzz_spectrum tests/fixtures/engine/loading.jpg
[[ -f data/tuvak.zun ]] && head -c 4096 data/tuvak.zun > build-fuzz/seeds/fuzz_spectrum/tuvak-head.zun
seed fuzz_effect_container data/Quad.fxo data/HSVEffect.fxo
seed fuzz_image tests/fixtures/engine/loading.jpg
seed fuzz_font "data/CHOPS___.TTF"
# Model seeds: the first byte picks the kind (even: .x, odd: .3ds).
mkdir -p build-fuzz/seeds/fuzz_model
{ printf '\x00'; cat fuzz/seeds/tri.x; } > build-fuzz/seeds/fuzz_model/tri.x.seed
[[ -f data/piippu.3ds ]] && { printf '\x01'; cat data/piippu.3ds; } > build-fuzz/seeds/fuzz_model/piippu.3ds.seed

status=0
targets=(fuzz_spectrum fuzz_effect_container fuzz_image fuzz_font)
[[ ${VELM_FUZZ_MODEL:-ON} == ON ]] && targets+=(fuzz_model)
for target in "${targets[@]}"; do
  mkdir -p "build-fuzz/findings/$target"
  # Pictures decode slowly when large; small ones reach the same decoder paths.
  maxlen=65536
  [[ $target == fuzz_image ]] && maxlen=4096
  args=(-rss_limit_mb=2048 "-max_len=$maxlen" "-artifact_prefix=build-fuzz/findings/$target/")
  environment=()
  # Imported nodes are never freed, by design of the scene graph: no leak
  # check, neither libFuzzer's after an input nor LeakSanitizer's at exit.
  [[ $target == fuzz_model ]] && { args+=(-detect_leaks=0); environment+=(ASAN_OPTIONS=detect_leaks=0); }
  args+=("-runs=$runs")
  corpus=build-fuzz/corpus/$target  # grows from run to run
  if (( brief )); then
    args+=(-seed=1)
    corpus=build-fuzz/corpus-brief/$target  # the seeds alone, every time
    rm -rf "$corpus"
  fi
  mkdir -p "$corpus"
  cp -r "build-fuzz/seeds/$target/." "$corpus/"
  echo "== $target"
  if ! env "${environment[@]}" "build-fuzz/$target" "${args[@]}" "$corpus" 2>"build-fuzz/$target.log"; then
    echo "$target: FOUND A FAULT (see build-fuzz/$target.log and build-fuzz/findings/$target/)"
    status=1
  fi
  grep -E "^#[0-9]+.*DONE|Done [0-9]+ runs" "build-fuzz/$target.log" | tail -1 || true
done
exit $status
