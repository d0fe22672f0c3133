#!/usr/bin/env bash
# Installs what is missing, builds Tessaro and starts it; arguments go to the application
# (for example: scripts/run.sh --project /path/to/project.json).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja
cmake --build "$root/build" --parallel "$(nproc)" --target Tessaro
exec "$root/build/Tessaro/Tessaro" "$@"
