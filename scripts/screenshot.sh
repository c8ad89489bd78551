#!/usr/bin/env bash
# Makes the README's pictures from real runs on 127.0.0.1, each between a
# paced client and an echo endpoint, with a delay of 300 ms and 20 drops per
# 1000, and traffic with a shape: steady, a two-second stall, steady, a
# burst, steady.
#   docs/lagwell-window.png         the window under a virtual X server,
#                                   driven by keys as a user would (START,
#                                   the capture box), early in the run;
#   docs/lagwell-traffic-graph.png  its traffic graph at the end of the run,
#                                   opened from the window menu;
#   docs/lagwell-cli-plot.svg       lagwell-cli --plot of a lagwell-cli
#                                   --json run of the same traffic, beside it.
# Needs X tools that the programs themselves do not; installs them when
# missing. Takes about 75 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for p in xvfb xauth imagemagick xdotool x11-utils; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ -n "${missing[*]:-}" ]; then
    SUDO=(); [ "$(id -u)" -eq 0 ] || SUDO=(sudo)
    DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq "${missing[@]}"
fi

BUILD=${1:-build/release}
[ -x "$BUILD/lagwell" ] && [ -x "$BUILD/lagwell-cli" ] ||
    { cmake --preset release >/dev/null && cmake --build --preset release; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/Marlpit-Works"
cat >"$XDG_CONFIG_HOME/Marlpit-Works/lagwell.ini" <<INI
[demo]
LocalIP=127.0.0.1
LocalPort=29000
RemoteIP=127.0.0.1
RemotePort=29001
DelayMS=300
Drop1000=20
INI

# A client that sends 1316-byte datagrams on a schedule (seconds, datagrams
# a second), and an echo endpoint that answers each; bounded in time.
traffic() {
    python3 - "$1" "$2" <<'PY'
import socket, sys, threading, time
relay_port, echo_port = int(sys.argv[1]), int(sys.argv[2])
SCHEDULE = [(25, 250), (2, 0), (13, 250), (10, 900), (16, 250)]
end = time.monotonic() + sum(s for s, _ in SCHEDULE) + 2

def answer(sock, reply):
    sock.settimeout(0.2)
    while time.monotonic() < end:
        try:
            data, peer = sock.recvfrom(2048)
            if reply:
                sock.sendto(data, peer)
        except OSError:
            pass

echo = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
echo.bind(("127.0.0.1", echo_port))
client = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
client.bind(("127.0.0.1", 0))
threading.Thread(target=answer, args=(echo, True), daemon=True).start()
threading.Thread(target=answer, args=(client, False), daemon=True).start()
payload = bytes(1316)
phase_start = time.monotonic()
for seconds, rate in SCHEDULE:
    phase_end = phase_start + seconds
    sent = 0
    while rate and phase_start + sent / rate < phase_end:
        wait = phase_start + sent / rate - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        client.sendto(payload, ("127.0.0.1", relay_port))
        sent += 1
    time.sleep(max(0.0, phase_end - time.monotonic()))
    phase_start = phase_end
# The echo answers until the end, after the relay's queues have drained and
# the relay has stopped: a closed endpoint would end the run with an error.
time.sleep(max(0.0, end - time.monotonic()))
PY
}

# lagwell-cli, on its own ports, for the plot.
traffic 29010 29011 &
pids+=($!)
"$BUILD/lagwell-cli" --local 127.0.0.1:29010 --remote 127.0.0.1:29011 --delay 300 --drop 20 \
    --duration 67 --json >"$work/run.jsonl" 2>/dev/null &
cli=$!
pids+=("$cli")

# The window: START as soon as it shows; the client's first datagram then
# captures it.
export DISPLAY=:97
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp &
pids+=($!)
sleep 1
"$BUILD/lagwell" demo &
pids+=($!)
for _ in $(seq 50); do
    win=$(xdotool search --name '^Lagwell$' 2>/dev/null | head -1) && [ -n "$win" ] && break
    sleep 0.2
done
traffic 29000 29001 &
pids+=($!)
xdotool windowfocus --sync "$win"
# From the first box, seven tabs reach START.
xdotool key --delay 60 Tab Tab Tab Tab Tab Tab Tab Return
sleep 1.5
xdotool key Return # closes "Local to Remote LOOP started !!!"
sleep 3.2
import -window "$win" docs/lagwell-window.png
echo "wrote docs/lagwell-window.png"

# Near the end of the run: the graph, from the window menu (Alt+Space, then
# its mnemonic).
sleep 58
xdotool windowfocus --sync "$win" key alt+space
sleep 0.5
xdotool key g
for _ in $(seq 25); do
    graph=$(xdotool search --name 'traffic graph$' 2>/dev/null | head -1) && [ -n "$graph" ] && break
    sleep 0.2
done
sleep 1.5
import -window "$graph" docs/lagwell-traffic-graph.png
echo "wrote docs/lagwell-traffic-graph.png"
# Escape in the main window ends the run and the program.
xdotool windowfocus "$win" key Escape || true

wait "$cli"
"$BUILD/lagwell-cli" --plot "$work/run.jsonl" docs/lagwell-cli-plot.svg
echo "wrote docs/lagwell-cli-plot.svg"
