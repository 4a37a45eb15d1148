#!/usr/bin/env bash
# Stage: the libFuzzer targets of tests/fuzz, built with clang under ASan and
# UBSan in build-fuzz, each run for about 60 s, all at once. Any crash, leak,
# timeout (5 s for one input) or memory blow-up (512 MB) fails the stage; the
# input that caused it is left in build-fuzz/artifacts/.
#   FUZZ_SECONDS=N   run each target N seconds instead of 60
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/install-packages.sh
install_packages cmake ninja-build clang libclang-rt-14-dev

seconds=${FUZZ_SECONDS:-60}
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DKELVARO_BUILD_TESTS=OFF -DKELVARO_BUILD_GUI=OFF -DKELVARO_BUILD_FUZZ=ON >/dev/null

targets=()
for source in tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" .cpp)
  [ "$name" = p2v_reader_fuzz ] && ! grep -q p2v_reader.cpp src/video/CMakeLists.txt && continue
  targets+=("$name")
done
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
work=build-fuzz/run
rm -rf "$work" && mkdir -p "$work" build-fuzz/artifacts
pids=()
for name in "${targets[@]}"; do
  # The seeds are copied: what the run adds stays out of the repo.
  mkdir -p "$work/$name"
  cp tests/fuzz/corpus/"$name"/* "$work/$name"/ 2>/dev/null || true
  build-fuzz/tests/fuzz/"$name" "$work/$name" -dict=tests/fuzz/kelvaro.dict \
    -max_total_time="$seconds" -timeout=5 -rss_limit_mb=512 -max_len=4096 -print_final_stats=1 \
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
