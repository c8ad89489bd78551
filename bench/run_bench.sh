#!/usr/bin/env bash
# The relay against its two baselines, in one command: builds the release
# preset's lagwell-cli, tight_forwarder and relay_bench, tells the machine
# and its load, and runs the benchmark (bench/README.md). Arguments go to
# relay_bench:
#   bench/run_bench.sh                  three runs, about 30 minutes
#   bench/run_bench.sh --quick          one short run, about 4 minutes
#   bench/run_bench.sh --only shape     the bottleneck and the jitter alone
set -euo pipefail
cd "$(dirname "$0")/.."

command -v socat >/dev/null || { echo "run_bench.sh: socat is missing (apt-get install socat)" >&2; exit 1; }
cmake --preset release >/dev/null
cmake --build build/release --target lagwell-cli tight_forwarder relay_bench >/dev/null

echo "CPU: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) CPUs; kernel $(uname -r)"
echo "net.core.rmem_max $(cat /proc/sys/net/core/rmem_max), net.core.wmem_max $(cat /proc/sys/net/core/wmem_max)"
echo "git $(git rev-parse --short HEAD 2>/dev/null || echo '?')$(git diff --quiet 2>/dev/null || echo ' (with local changes)')"
# The load the other work put on the machine, before and after: the spread
# between runs follows it.
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
build/release/relay_bench "$@" || status=$?
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
