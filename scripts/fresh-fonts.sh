#!/usr/bin/env bash
# Runs the window tests of a build once more, seeing only the fonts install-deps.sh installs, as on a fresh
# Debian machine: a machine that gathered fonts over time (a desktop's Noto, say) proves nothing about one.
#   scripts/fresh-fonts.sh <build folder> [ctest arguments…]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?fresh-fonts.sh needs the build folder, for example build-sanitize}
shift

fonts=$(mktemp -d)
trap 'rm -rf "$fonts"' EXIT
mkdir "$fonts/files" "$fonts/cache"
mapfile -t packages < <(bash "$root/scripts/install-deps.sh" --fonts)
found=0
while read -r file; do
    case "$file" in
    *.ttf | *.otf | *.ttc) ln -s "$(readlink -f "$file")" "$fonts/files/" && found=$((found + 1)) ;;
    esac
done < <(dpkg-query -L "${packages[@]}")
if [ "$found" -eq 0 ]; then
    echo "fresh-fonts.sh: the font packages ${packages[*]} hold no font files" >&2
    exit 1
fi

# The system's rules (aliases, hinting), but no folder of fonts besides these files: the user's own
# folders and local additions are left out too.
{
    echo '<?xml version="1.0"?>'
    echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
    echo '<fontconfig>'
    echo "  <dir>$fonts/files</dir>"
    echo "  <cachedir>$fonts/cache</cachedir>"
    for rule in /etc/fonts/conf.d/*.conf; do
        case "$(basename "$rule")" in
        50-user.conf | 51-local.conf) ;;
        *) echo "  <include ignore_missing=\"yes\">$rule</include>" ;;
        esac
    done
    echo '</fontconfig>'
} >"$fonts/fonts.conf"
export FONTCONFIG_FILE="$fonts/fonts.conf"
echo "fresh-fonts.sh: the window tests with only $(fc-list | wc -l) faces of ${packages[*]}" >&2

cores=$(nproc)
ctest --test-dir "$build" --label-regex '^window$' --output-on-failure \
    --parallel "$((cores + (cores + 1) / 2))" "$@"
