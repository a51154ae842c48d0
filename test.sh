#!/usr/bin/env bash
# Builds Pelorin and runs the whole test suite headless, once in a plain build
# and once under AddressSanitizer and UndefinedBehaviorSanitizer. Installs
# missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
bash scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

run_suite() {
  local dir=$1
  shift
  # Configured every time: a build folder made by run.sh has the tests off.
  cmake -S . -B "$dir" -G Ninja -DPELORIN_TESTS=ON "$@" >/dev/null
  # Naming the test programs makes a build without them fail loudly.
  cmake --build "$dir" --target all pelorin_engine_tests pelorin_gui_tests
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs"
}

echo "== plain build"
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== sanitizer build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1 run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DPELORIN_SANITIZE=ON
echo "All tests passed."
