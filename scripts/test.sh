#!/usr/bin/env bash
# Installs what is missing, builds Tessaro and runs the whole test suite through CTest.
#   scripts/test.sh              normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer and UndefinedBehaviorSanitizer build in build-sanitize/
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

build_dir="$root/build"
options=()
if [ "${1:-}" = "--sanitize" ]; then
    build_dir="$root/build-sanitize"
    # The sanitised build is for the tests only: benchmarks are built and timed in the normal build.
    options+=(-DTESSARO_SANITIZE=ON -DTESSARO_BUILD_BENCHMARKS=OFF)
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
fi

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build_dir" -G Ninja "${options[@]}"
cmake --build "$build_dir" --parallel "$(nproc)"
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)"
