#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the relay and
# platform tests under AddressSanitizer+UBSan and ThreadSanitizer, then the
# whole suite (end-to-end runs with real SRT peers included) in the normal
# build. The last line is ctest's summary of the normal build.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

run_preset() {
    local preset=$1
    shift
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset" --no-label-summary "$@"
}

run_preset asan -L 'platform|relay|app|cli'
run_preset tsan -L 'platform|relay'
run_preset debug
