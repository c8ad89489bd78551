#!/usr/bin/env bash
# Installs what is missing, builds the release window (and nothing else: the
# tests and the command line are not needed to start it) and starts it.
# Arguments name the settings section (none: "#1").
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target lagwell
exec build/release/lagwell "$@"
