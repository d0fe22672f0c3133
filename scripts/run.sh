#!/usr/bin/env bash
# Installs what is missing, builds Tessaro and starts it; arguments go to the application
# (for example: scripts/run.sh --project /path/to/project.json).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja
# Sources compile in large batches: a first build can show no new line for minutes without being stuck.
echo "run.sh: building the application in build/; the first time takes about 10 minutes on four cores," \
    "and a step of it may run for minutes without a new line" >&2
cmake --build "$root/build" --parallel "$(nproc)" --target Tessaro
exec "$root/build/Tessaro/Tessaro" "$@"
