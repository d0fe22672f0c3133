#!/usr/bin/env bash
# Installs what is missing, builds Tessaro and runs the whole test suite through CTest.
#   scripts/test.sh              normal build in build/ (g++)
#   scripts/test.sh --sanitize   clang build with AddressSanitizer and UndefinedBehaviorSanitizer in
#                                build-sanitize/; it also builds the fuzz targets (scripts/fuzz.sh)
#   --fresh-fonts                afterwards runs the window tests once more with only the fonts
#                                install-deps.sh installs (scripts/fresh-fonts.sh), as CI does
# Run as root, it runs the tests of permission cases a second time as the unprivileged user "nobody".
# Prints the wall and CPU seconds of each stage.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/stages.sh"

sanitize=false
fresh_fonts=false
for argument in "$@"; do
    case "$argument" in
    --sanitize) sanitize=true ;;
    --fresh-fonts) fresh_fonts=true ;;
    *) echo "test.sh: unknown argument $argument" >&2; exit 2 ;;
    esac
done

build_dir="$root/build"
first_build="about 40 minutes on four cores"
install=()
options=()
if $sanitize; then
    build_dir="$root/build-sanitize"
    first_build="a while (the normal one about 40 minutes on four cores)"
    install+=(--sanitize)
    # The sanitised build is for the tests and the fuzz targets: benchmarks are built and timed in the
    # normal build.
    options+=(-DTESSARO_SANITIZE=ON -DTESSARO_BUILD_BENCHMARKS=OFF)
    # TESSARO_FUZZ_COVERAGE=OFF leaves the core without the fuzz targets' coverage instrumentation (CI).
    options+=(-DTESSARO_FUZZ_COVERAGE="${TESSARO_FUZZ_COVERAGE:-ON}")
    export CC=clang CXX=clang++
    # AddressSanitizer gives the memory of freed small blocks back to the system every few seconds, and
    # the tests, which allocate and free whole banks and projects, faulted it in again: kept until the
    # program ends, the heavy tests run a twentieth faster. Every check stays as it is.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_release_to_os_interval_ms=-1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
    export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}"
fi

stage install bash "$root/scripts/install-deps.sh" "${install[@]}"
stage configure cmake -S "$root" -B "$build_dir" -G Ninja "${options[@]}"
# The test programs compile in batches of 32 files: on a first build each runs for several minutes (a
# quarter of an hour on a busy machine) while no new line appears.
echo "test.sh: building everything in ${build_dir#"$root/"}/; a first build takes $first_build," \
    "and the test programs' steps run for several minutes each without a new line" >&2
stage build cmake --build "$build_dir" --parallel "$(nproc)"
# The tests wait for their files to reach the disk about a tenth of their time, so half as many tests again
# as there are cores keep the cores busy: on two cores the suite took 615 s instead of 668 s.
cores=$(nproc)
stage tests ctest --test-dir "$build_dir" --output-on-failure --parallel "$((cores + (cores + 1) / 2))"
if $fresh_fonts; then
    stage fresh-fonts bash "$root/scripts/fresh-fonts.sh" "$build_dir"
fi

# File and folder permissions do not bind root, so the tests of permission cases (those named
# "*Permission*") skip in the run above when it runs as root. They run again here as an unprivileged user in
# a folder of its own, where they must run (not skip) and pass: the core's and the window's.
run_unprivileged_program() {
    local built=$1 scratch program output status=0
    scratch=$(mktemp -d)
    chown nobody:nogroup "$scratch"
    # The test program and the leak suppressions are linked (or copied) into the scratch folder: the
    # checkout may lie in a folder the unprivileged user cannot enter.
    program="$scratch/$(basename "$built")"
    ln "$built" "$program" 2>/dev/null || true
    if ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$program"; then
        rm -f "$program"
        install -m 0755 "$built" "$program"
    fi
    install -m 0644 "$root/scripts/lsan.supp" "$scratch/lsan.supp"
    output=$(cd "$scratch" && setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env HOME="$scratch" TMPDIR="$scratch" QT_QPA_PLATFORM=offscreen \
        LSAN_OPTIONS="suppressions=$scratch/lsan.supp:print_suppressions=0" \
        "$program" --gtest_filter='*Permission*' 2>&1) || status=$?
    rm -rf "$scratch"
    if [ $status -ne 0 ] || ! grep -q '^\[  PASSED  \] [1-9]' <<<"$output" || grep -q '^\[  SKIPPED \]' <<<"$output"; then
        echo "$output"
        echo "test.sh: the permission tests of $(basename "$built") failed, skipped or found none as an unprivileged user" >&2
        return 1
    fi
    echo "$(basename "$built"): $(grep '^\[  PASSED  \]' <<<"$output")"
}
run_unprivileged() {
    local status=0
    run_unprivileged_program "$build_dir/Tests/TessaroCoreTests" || status=1
    run_unprivileged_program "$build_dir/Tests/App/TessaroAppTests" || status=1
    return $status
}
if [ "$(id -u)" -eq 0 ]; then
    stage unprivileged run_unprivileged
fi
