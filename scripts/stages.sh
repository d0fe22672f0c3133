# Sourced by the build scripts: runs each stage of a build and notes its wall and CPU seconds.
#   stage NAME COMMAND...   runs COMMAND; prints "NAME: W s wall, C s CPU" to standard error and appends
#                           "NAME W C" to $TESSARO_STAGE_LOG when that is set (.ci/run prints the table)
# CPU seconds are those of every process the stage started and waited for (compilers, tests).

# The user and system seconds of every child this shell has waited for so far. `times` must run in this
# shell itself (a pipe or a command substitution would ask a fresh subshell), so it writes to a file.
stage_times_file=$(mktemp)
trap 'rm -f "$stage_times_file"' EXIT
stage_cpu_seconds() {
    times >"$stage_times_file"
    stage_cpu=$(tail -n 1 "$stage_times_file" | awk '{
        total = 0
        for (i = 1; i <= 2; i++) { split($i, part, /[ms]/); total += part[1] * 60 + part[2] }
        printf "%.1f", total
    }')
}

stage() {
    local name=$1
    shift
    local started cpu_before status
    started=$(date +%s.%N)
    stage_cpu_seconds
    cpu_before=$stage_cpu
    status=0
    "$@" || status=$?
    local wall cpu
    wall=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
    stage_cpu_seconds
    cpu=$(awk -v a="$cpu_before" -v b="$stage_cpu" 'BEGIN { printf "%.1f", b - a }')
    echo "stage $name: $wall s wall, $cpu s CPU" >&2
    if [ -n "${TESSARO_STAGE_LOG:-}" ]; then
        echo "$name $wall $cpu" >>"$TESSARO_STAGE_LOG"
    fi
    return $status
}
