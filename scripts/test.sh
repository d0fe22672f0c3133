#!/usr/bin/env bash
# Installs what is missing, builds Tessaro and runs the whole test suite through CTest.
#   scripts/test.sh              normal build in build/ (g++)
#   scripts/test.sh --sanitize   clang build with AddressSanitizer and UndefinedBehaviorSanitizer in
#                                build-sanitize/; it also builds the fuzz targets (scripts/fuzz.sh)
# Prints the wall and CPU seconds of each stage.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/stages.sh"

build_dir="$root/build"
install=()
options=()
if [ "${1:-}" = "--sanitize" ]; then
    build_dir="$root/build-sanitize"
    install+=(--sanitize)
    # The sanitised build is for the tests and the fuzz targets: benchmarks are built and timed in the
    # normal build.
    options+=(-DTESSARO_SANITIZE=ON -DTESSARO_BUILD_BENCHMARKS=OFF)
    export CC=clang CXX=clang++
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
    export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}"
fi

stage install bash "$root/scripts/install-deps.sh" "${install[@]}"
stage configure cmake -S "$root" -B "$build_dir" -G Ninja "${options[@]}"
stage build cmake --build "$build_dir" --parallel "$(nproc)"
stage tests ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)"
