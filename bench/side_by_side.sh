#!/usr/bin/env bash
# How the relay engine's cost grows with relays side by side: 1, 2 and 4
# relay_rate processes at once (bench/relay_rate.cpp), each with its own two
# workers on its own loopback sockets, each climbing its rates until one
# loses. Prints each process's highest loss-free rate and the CPU time it
# used (its sender and receiver threads included, alike for every count).
#   bench/side_by_side.sh                 1316-byte datagrams; 1, 2 and 4
#   bench/side_by_side.sh 64 "1 4 8"
set -euo pipefail
cd "$(dirname "$0")/.."

payload=${1:-1316}
counts=${2:-1 2 4}
cmake --preset release >/dev/null
cmake --build build/release --target relay_rate >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "payload $payload bytes; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for n in $counts; do
    pids=()
    for i in $(seq 1 "$n"); do
        /usr/bin/time -f "%U %S" -o "$work/$n.$i.time" build/release/relay_rate "$payload" >"$work/$n.$i.out" &
        pids+=($!)
    done
    wait "${pids[@]}"
    rates=""
    cpu=""
    for i in $(seq 1 "$n"); do
        rates+="$(sed -n 's/^highest rate without loss: \([0-9]*\).*/\1/p' "$work/$n.$i.out") "
        cpu+="$(awk '{printf "%.1f", $1 + $2}' "$work/$n.$i.time") "
    done
    echo "$n side by side: highest loss-free rate of each ${rates}datagrams/s; CPU of each ${cpu}s"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
