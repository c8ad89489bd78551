#!/usr/bin/env bash
# Installs what is missing, builds the release programs and starts the
# window. Arguments name the settings section (none: "#1").
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
exec build/release/lagwell "$@"
