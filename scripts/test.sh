#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the formatting
# check; the thread-safety annotations checked by clang; the seam, packet capture, relay,
# settings, window and presentation, command-line tests under AddressSanitizer+UBSan; the
# seam, packet capture and relay tests under ThreadSanitizer; then the whole suite
# (end-to-end runs with real SRT peers included) in the normal build. The
# last line is ctest's summary of the normal build.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/check_format.sh

run_preset() {
    local preset=$1
    shift
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset" --no-label-summary "$@"
}

cmake --preset thread-safety >/dev/null
cmake --build --preset thread-safety
run_preset asan -L 'sys|pcap|relay|run|present|settings|app|cli'
run_preset tsan -L 'sys|pcap|relay'
run_preset debug
