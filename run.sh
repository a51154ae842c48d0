#!/usr/bin/env bash
# Builds Pelorin (installing missing Debian packages first) and starts it with
# the given JPEG files.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
bash scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
# The tests (and GoogleTest) are not needed to run the program.
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORIN_TESTS=OFF >/dev/null
cmake --build build --target pelorin
exec build/pelorin "$@"
