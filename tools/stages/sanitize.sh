#!/usr/bin/env bash
# Stage: the whole test suite again, built with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer in build-asan. Any report fails the stage:
# every check is fatal (-fno-sanitize-recover=all), leaks included. The Qt
# dialog is in too (offscreen platform): Qt itself is not instrumented, but
# the dialog's code is, and LeakSanitizer reports nothing of Qt's. The fuzz
# targets are built as well, and ctest runs each once over its seed corpus
# (the inputs that once found a fault among them).
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/install-packages.sh
install_packages cmake ninja-build clang libclang-rt-14-dev libgtest-dev libcli11-dev nlohmann-json3-dev qt6-base-dev qt6-multimedia-dev \
  $FFMPEG_DEV_PACKAGES ffmpeg

jobs=$(nproc)
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DKELVARO_BUILD_TESTS=ON -DKELVARO_BUILD_GUI=ON -DKELVARO_BUILD_FUZZ=ON >/dev/null

# Exit status 86 on a report: a kelvaro-cli child that a suite runs then
# fails the suite's exit-status check, not only its stderr.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:exitcode=86:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=86"
cmake --build build-asan -j "$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build-asan --output-on-failure -j "$jobs" 2>&1 | tee build-asan/ctest.log
# A report inside a child process (the CLI suites run kelvaro-cli) is fatal
# there; one that a passing suite merely saw on a pipe and printed still
# fails here (LastTest.log holds every test's output).
if grep -E "ERROR: (Address|Leak)Sanitizer|runtime error:" build-asan/Testing/Temporary/LastTest.log; then
  echo "sanitizer report found" >&2
  exit 1
fi
