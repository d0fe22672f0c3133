#!/usr/bin/env bash
# Builds the libFuzzer targets in the sanitised clang build (build-sanitize/, shared with
# scripts/test.sh --sanitize) and runs them on seed corpora made by the test fixture builders.
#   scripts/fuzz.sh                   every target for 60 seconds
#   scripts/fuzz.sh TARGET [SECONDS]  one target (for example KSCFuzz), 60 seconds unless given
#   scripts/fuzz.sh all SECONDS       every target for SECONDS (CI runs a short smoke this way)
# Corpora grow in build-fuzz/corpus/<target>; a finding is saved in build-fuzz/findings/<target>/ and
# makes the script fail. Prints executions and coverage (at the seeds and at the end) per target, and the
# wall and CPU seconds of each stage.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/stages.sh"
objects="$root/build-sanitize"
build="$root/build-fuzz"
wanted="${1:-all}"
seconds="${2:-60}"

bash "$root/scripts/install-deps.sh" --sanitize
coverage="${TESSARO_FUZZ_COVERAGE:-ON}"
CC=clang CXX=clang++ cmake -S "$root" -B "$objects" -G Ninja -DTESSARO_SANITIZE=ON -DTESSARO_BUILD_BENCHMARKS=OFF \
    -DTESSARO_FUZZ_COVERAGE="$coverage" >/dev/null
if [ "$coverage" = "OFF" ]; then
    echo "fuzz.sh: the core carries no coverage instrumentation (TESSARO_FUZZ_COVERAGE=OFF):" \
        "the targets run their seeds and unguided mutations" >&2
fi
stage fuzz-build cmake --build "$objects" --target FuzzTargets --parallel "$(nproc)"

rm -rf "$build/seeds"
mkdir -p "$build"
"$objects/Fuzz/FuzzSeeds" "$build/seeds"

targets=()
for seed in "$build/seeds"/*/; do
    target=$(basename "$seed")
    if [ "$wanted" = "all" ] || [ "$wanted" = "$target" ]; then
        targets+=("$target")
    fi
done
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz.sh: no target named $wanted" >&2
    exit 2
fi

# Runs one target; prints one line and fails on a finding.
run_target() {
    local target=$1 log status seeded final runs
    mkdir -p "$build/corpus/$target" "$build/findings/$target"
    log="$build/findings/$target/last-run.log"
    status=0
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$objects/Fuzz/$target" "$build/corpus/$target" "$build/seeds/$target" \
        -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$target/" >"$log" 2>&1 || status=$?
    seeded=$(grep -m1 -o 'INITED cov: [0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    final=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo "?")
    runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    if [ $status -eq 0 ]; then
        printf '%-22s %10s executions, coverage %s at the seeds, %s at the end\n' "$target" "$runs" "$seeded" "$final"
    else
        printf '%-22s FAILED (exit %d); see %s\n' "$target" "$status" "$log"
        grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5 || true
        return 1
    fi
}
export -f run_target
export objects build seconds

# As many targets at a time as there are cores (or TESSARO_FUZZ_JOBS); each runs for the given time.
jobs="${TESSARO_FUZZ_JOBS:-$(nproc)}"
run_targets() {
    printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I '{}' bash -c 'run_target "$1"' _ '{}'
}
stage fuzz run_targets
