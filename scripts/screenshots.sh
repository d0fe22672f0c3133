#!/usr/bin/env bash
# Makes every picture of the guide from projects and sources built in code by the test fixture builders (no
# instrument file): the window runs offscreen at 1280 × 800 in the window tests' font (DejaVu Sans) and is
# saved as PNG once it has settled, one picture per step the guide shows, the same way on every run. Its
# names and texts are English (German for --language de). Builds the screenshot program in build/ first.
#   scripts/screenshots.sh                    English, into docs/guide/images/ (the guide's pictures)
#   scripts/screenshots.sh --language de      another language, into build/screenshots/de/
#   scripts/screenshots.sh --output <folder>  into a folder of your choice
# The pictures of the languages page keep their own language. Earlier PNG files in the output folder are
# removed first, so that the folder holds exactly what this run made.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

usage() {
    sed -n '2,10p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}

language=en
output=""
while [ $# -gt 0 ]; do
    case "$1" in
    --language) language=${2:?--language needs a code such as de}; shift 2 ;;
    --language=*) language=${1#--language=}; shift ;;
    --output) output=${2:?--output needs a folder}; shift 2 ;;
    --output=*) output=${1#--output=}; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "screenshots.sh: unknown argument $1" >&2; usage >&2; exit 2 ;;
    esac
done
if ! [[ $language =~ ^[A-Za-z]{2,3}(-[A-Za-z]{2,4})?$ ]]; then
    echo "screenshots.sh: $language is no language code (de, en, ja, zh-Hans, sr-Latn …)" >&2
    exit 2
fi
if [ -z "$output" ]; then
    if [ "$language" = en ]; then
        output="$root/docs/guide/images"
    else
        output="$root/build/screenshots/$language"
    fi
fi

build="$root/build"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DTESSARO_BUILD_BENCHMARKS=OFF
fi
cmake --build "$build" --target TessaroAppScreenshot --parallel "$(nproc)"
program="$build/Tests/App/TessaroAppScreenshot"

# <file> <language or "-" for the chosen one> <steps of the screenshot program>
pictures=(
    "window.png - "
    "first-export-source.png - --without-take-over"
    "take-over.png - --during-take-over"
    "inspector.png - --inspector"
    "setlist-editing.png - --setlist-editing"
    "setlist-eq.png - --setlist-eq"
    "target-menu.png - --target-menu"
    "sound-detail.png - --sound-detail"
    "program-samples.png - --program-samples"
    "sound-editor.png - --sound-editor"
    "combi-editor.png - --combi-editor"
    "program-change.png - --program-change"
    "combi-variants.png - --combi-variants"
    "library.png - --library"
    "library-setlist.png - --library-setlist"
    "library-edit.png - --library-edit"
    "usage-report.png - --usage-report"
    "drumkits.png - --drumkits"
    "samples.png - --samples"
    "settings.png - --settings"
    "export-choice.png - --new-set-choice"
    "easy-export.png - --easy-export"
    "export-sheet.png - --export"
    "export-ready.png - --allocated"
    "export-tasks.png - --export-tasks"
    "export-review.png - --review"
    "whole-set-save.png - --whole-set-save"
    "update-available.png - --update-available"
    "update-download.png - --update-download"
    "window-ar.png ar "
    "window-ja.png ja "
)

mkdir -p "$output"
find "$output" -maxdepth 1 -name '*.png' -delete
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# A picture whose window has not reached its step within the program's own deadline (two minutes, exit
# code 3; the timeout of three minutes stands behind it) is taken once more: on a busy machine a step that
# waits for background work can miss it. The second miss fails with the program's word on where it stood.
take() {
    local file=$1 shown=$2 attempt status
    shift 2
    [ "$shown" = - ] && shown=$language
    for attempt in 1 2; do
        status=0
        QT_QPA_PLATFORM=offscreen timeout 180 "$program" "$output/$file" "$shown" --size=1280x800 "$@" \
            >"$logs/$file.log" 2>&1 || status=$?
        if [ "$status" -eq 0 ]; then
            echo "  $file"
            return 0
        fi
        [ "$status" -eq 124 ] || [ "$status" -eq 3 ] || break
    done
    echo "  $file FAILED:" >&2
    cat "$logs/$file.log" >&2
    return 1
}

# Each picture starts the window in a temporary home of its own, so several are taken at a time.
jobs_at_once=$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))
echo "Pictures in $output ($language):"
failed=0
running=0
for picture in "${pictures[@]}"; do
    # shellcheck disable=SC2086 # the steps are words
    take $picture &
    running=$((running + 1))
    if [ "$running" -ge "$jobs_at_once" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
if [ "$failed" -ne 0 ]; then
    echo "screenshots.sh: not every picture was made" >&2
    exit 1
fi
