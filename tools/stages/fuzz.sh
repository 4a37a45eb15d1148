#!/usr/bin/env bash
# Stage: the libFuzzer targets of tests/fuzz, built with clang under ASan and
# UBSan in build-fuzz (the core is instrumented too). Any crash, failed
# check, leak, timeout (5 s for one input) or memory blow-up fails the stage;
# the input that caused it is left in build-fuzz/artifacts/.
#
#   tools/stages/fuzz.sh                 CI's short run: every target at once, 60 s each
#   tools/stages/fuzz.sh --long [TARGET...]
#                                        (./test --fuzz-long) each target in turn until it
#                                        has run FUZZ_RUNS inputs (10 000 000), on FUZZ_JOBS
#                                        processes (all cores), then its line coverage
#   FUZZ_SECONDS=N    the short run's seconds per target
#   FUZZ_RUNS=N       the long run's executions per target
#   FUZZ_JOBS=N       the long run's worker processes per target (and the builds' jobs)
#   FUZZ_LONG_SECONDS=N  the long run stops a target after N seconds even short of FUZZ_RUNS
#   FUZZ_KEEP_GOING=1    the long run goes on past a finding and keeps every input that
#                        crashed, hung or ran out of memory (the target still fails)
# The long run writes build-fuzz/long/summary.md: per target the executions,
# the wall time, libFuzzer's edge coverage and features, the corpus size and
# the lines of src/ that the final corpus executes (llvm-cov, a coverage build
# in build-fuzz-cov replaying the corpus once).
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/install-packages.sh
install_packages cmake ninja-build clang libclang-rt-14-dev llvm libcli11-dev nlohmann-json3-dev
# The import target needs FFmpeg's libraries, when the tree has video import.
[ -d src/import ] && install_packages $FFMPEG_DEV_PACKAGES

mode=short
if [ "${1:-}" = "--long" ]; then
  mode=long
  shift
fi

flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DKELVARO_BUILD_TESTS=OFF -DKELVARO_BUILD_GUI=OFF -DKELVARO_BUILD_FUZZ=ON >/dev/null

# The targets this tree builds (tests/fuzz/CMakeLists.txt leaves out those
# whose code is missing).
build_jobs=${FUZZ_JOBS:-$(nproc)}
mapfile -t built < <(cmake --build build-fuzz --target help | sed -n 's/^\([a-z0-9_]*_fuzz\):.*/\1/p' | sort)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${built[@]}")
cmake --build build-fuzz -j "$build_jobs" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p build-fuzz/artifacts

# Options of one target: its input size limit (the import clips are larger).
target_options() {
  local maxLen=4096
  case "$1" in
    create_fuzz) maxLen=8192 ;;
    import_fuzz) maxLen=16384 ;;
    card_fuzz) maxLen=65536 ;;
  esac
  echo "-dict=tests/fuzz/kelvaro.dict -timeout=5 -rss_limit_mb=1024 -max_len=$maxLen -print_final_stats=1"
}

# The seeds are copied: what a run adds stays out of the repo.
seed() {
  mkdir -p "$2"
  cp tests/fuzz/corpus/"$1"/* "$2"/ 2>/dev/null || true
}

if [ "$mode" = short ]; then
  seconds=${FUZZ_SECONDS:-60}
  work=build-fuzz/run
  rm -rf "$work" && mkdir -p "$work"
  pids=()
  for name in "${targets[@]}"; do
    seed "$name" "$work/$name"
    # shellcheck disable=SC2046
    build-fuzz/tests/fuzz/"$name" "$work/$name" $(target_options "$name") -max_total_time="$seconds" \
      -artifact_prefix=build-fuzz/artifacts/"$name"- >"$work/$name.log" 2>&1 &
    pids+=($!)
  done
  failed=0
  for k in "${!targets[@]}"; do
    name=${targets[$k]}
    if wait "${pids[$k]}"; then status=ok; else status=FAILED; failed=1; fi
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/$name.log" | awk '{print $2}' || true)
    printf '%-22s %-7s %s executions\n' "$name" "$status" "${runs:-?}"
    if [ "$status" = FAILED ]; then tail -n 40 "$work/$name.log"; fi
  done
  exit "$failed"
fi

# --- The long run starts from the seeds the real tools make now (the same
# bytes as the committed ones while the tools stay the same).
install_packages ffmpeg sox
cmake --build build-fuzz -j "$build_jobs" --target kelvaro-cli kelvaro-samples
bash tests/fuzz/make_tool_seeds.sh build-fuzz

# Each target in turn on FUZZ_JOBS processes (fork mode shares one corpus),
# until FUZZ_RUNS inputs have run. No allocation stacks are kept (the import's
# FFmpeg allocates a lot): an artifact is run again to see a report's stacks.
export ASAN_OPTIONS="$ASAN_OPTIONS:malloc_context_size=0"
runs=${FUZZ_RUNS:-10000000}
jobs=${FUZZ_JOBS:-$(nproc)}
long=build-fuzz/long
mkdir -p "$long"
failed=0
for name in "${targets[@]}"; do
  rm -rf "${long:?}/$name" && seed "$name" "$long/$name"
  start=$(date +%s)
  status=ok
  limit=()
  [ -n "${FUZZ_LONG_SECONDS:-}" ] && limit=(-max_total_time="$FUZZ_LONG_SECONDS")
  [ "${FUZZ_KEEP_GOING:-}" = 1 ] && limit+=(-ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  rm -f build-fuzz/artifacts/"$name"-*
  # shellcheck disable=SC2046
  build-fuzz/tests/fuzz/"$name" "$long/$name" $(target_options "$name") -fork="$jobs" -runs="$runs" "${limit[@]}" \
    -artifact_prefix=build-fuzz/artifacts/"$name"- >"$long/$name.log" 2>&1 || status=FAILED
  compgen -G "build-fuzz/artifacts/$name-*" >/dev/null && status=FAILED
  echo $(($(date +%s) - start)) >"$long/$name.seconds"
  echo "$status" >"$long/$name.status"
  [ "$status" = ok ] || failed=1
  tail -n 2 "$long/$name.log"
done

# Line coverage of the final corpora: the targets again, built with clang's
# source coverage and no sanitizer, each run once over its corpus.
cmake -S . -B build-fuzz-cov -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping -fsanitize=fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" \
  -DKELVARO_BUILD_TESTS=OFF -DKELVARO_BUILD_GUI=OFF -DKELVARO_BUILD_FUZZ=ON >/dev/null
cmake --build build-fuzz-cov -j "$jobs" --target "${targets[@]}"

summary=$long/summary.md
{
  echo "| target | executions | time | edges (cov) | features (ft) | corpus | lines of src/ run | status |"
  echo "|---|---|---|---|---|---|---|---|"
} >"$summary"
for name in "${targets[@]}"; do
  log=$long/$name.log
  # The last status line: "#N: cov: C ft: F corp: K exec/s ..." (fork mode).
  last=$(grep -E '^#[0-9]+: cov: ' "$log" | tail -n 1 || true)
  executions=$(sed -n 's/^INFO: fuzzed for \([0-9]*\) iterations.*/\1/p' "$log" | tail -n 1)
  [ -n "$executions" ] || executions=$(sed -n 's/^#\([0-9]*\):.*/\1/p' <<<"$last")
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  rm -f "$long/$name.profraw"
  LLVM_PROFILE_FILE="$long/$name.profraw" build-fuzz-cov/tests/fuzz/"$name" -runs=0 "$long/$name" >/dev/null 2>&1 || true
  lines="?"
  if [ -s "$long/$name.profraw" ]; then
    llvm-profdata merge -sparse "$long/$name.profraw" -o "$long/$name.profdata"
    # The files of src/ that the corpus reached, and their lines run.
    llvm-cov report build-fuzz-cov/tests/fuzz/"$name" -instr-profile="$long/$name.profdata" "$PWD/src" \
      >"$long/$name.coverage.txt" 2>/dev/null || true
    lines=$(awk '$1 ~ /\.(cpp|h)$/ && $9 < $8 { total += $8; run += $8 - $9 }
                 END { if (total > 0) printf "%d of %d (%.0f%%)", run, total, 100 * run / total }' \
      "$long/$name.coverage.txt")
  fi
  printf '| `%s` | %s | %s s | %s | %s | %s | %s | %s |\n' "$name" "${executions:-?}" "$(cat "$long/$name.seconds")" \
    "${cov:-?}" "${ft:-?}" "${corp:-?}" "${lines:-?}" "$(cat "$long/$name.status")" >>"$summary"
done
cat "$summary"
exit "$failed"
