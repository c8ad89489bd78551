#!/usr/bin/env bash
# Makes the README's pictures from real runs on 127.0.0.1. The first two
# are between a paced client and an echo endpoint, with a delay of 300 ms
# and 20 drops per 1000, and traffic with a shape: steady, a two-second
# stall, steady, a burst, steady.
#   docs/lagwell-window.png         the window under a virtual X server,
#                                   driven by keys as a user would (START,
#                                   the capture box), early in the run;
#   docs/lagwell-traffic-graph.png  its traffic graph at the end of the run,
#                                   opened from the menu bar (Alt+G);
#   docs/lagwell-cli-plot.svg       lagwell-cli --plot of a lagwell-cli
#                                   --json run of the same traffic, beside it.
# On displays of their own, at the same time:
#   docs/lagwell-window-link.png    a window on the section "lab2", whose
#                                   link has jitter, a bottleneck and chosen
#                                   drop slots: its title, the note that the
#                                   slots replace the drop count, and the
#                                   report's eighth line wrapped;
#   docs/lagwell-quit-question.png  Escape in that window during the run:
#                                   the question before it quits;
#   docs/lagwell-srt-graph.png      the traffic graph of an SRT conversation
#                                   (srt-live-transmit both ends), opened at
#                                   its first size before the capture and
#                                   grown for its SRT chart.
# Needs X tools that the programs themselves do not; installs them when
# missing. Takes about 75 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for p in xvfb xauth imagemagick xdotool x11-utils srt-tools; do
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
stop_pids() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
cleanup() {
    stop_pids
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

[lab2]
LocalIP=127.0.0.1
LocalPort=29020
RemoteIP=127.0.0.1
RemotePort=29021
DelayMS=50
Drop1000=40
JitterMS=20
RateKbit=8000
QueueMS=100
DropSlots="0,5-9,500"

[srt]
LocalIP=127.0.0.1
LocalPort=29030
RemoteIP=127.0.0.1
RemotePort=29031
DelayMS=50
Drop1000=20
INI

# A virtual X server on display $1, in the background.
x_server() {
    Xvfb "$1" -screen 0 1280x1024x24 -nolisten tcp &
    pids+=($!)
}

# The window titled $1 once it shows (waits up to 10 s).
window_named() {
    local found=""
    for _ in $(seq 50); do
        found=$(xdotool search --name "^$1\$" 2>/dev/null | head -1) && [ -n "$found" ] && break
        sleep 0.2
    done
    echo "$found"
}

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

# The shaped link, on its own display: START, the capture, a few reports,
# then Escape, the question, and Yes.
link_window() {
    pids=()
    trap stop_pids EXIT
    trap 'exit 1' TERM
    export DISPLAY=:98
    x_server "$DISPLAY"
    sleep 1
    "$BUILD/lagwell" lab2 &
    pids+=($!)
    local win
    win=$(window_named "Lagwell - lab2")
    traffic 29020 29021 &
    pids+=($!)
    xdotool windowfocus --sync "$win"
    xdotool key --delay 60 Tab Tab Tab Tab Tab Tab Tab Return
    sleep 1.5
    xdotool key Return # closes "Local to Remote LOOP started !!!"
    sleep 3.2
    import -window "$win" docs/lagwell-window-link.png
    echo "wrote docs/lagwell-window-link.png"
    xdotool windowfocus --sync "$win" key Escape
    sleep 1
    # The box lies over the window: the screen where the window is.
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$win")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage docs/lagwell-quit-question.png
    echo "wrote docs/lagwell-quit-question.png"
    xdotool key y # Yes: stop the relay and quit
}
link_window &
link_job=$!
pids+=("$link_job")

# An SRT conversation, on its own display: the graph opened at its first
# size after START, then the caller; the picture after 40 s.
srt_graph() {
    pids=()
    trap stop_pids EXIT
    trap 'exit 1' TERM
    export DISPLAY=:99
    x_server "$DISPLAY"
    srt-live-transmit -q "srt://127.0.0.1:29031?mode=listener&latency=800" file://con >/dev/null &
    pids+=($!)
    sleep 1
    "$BUILD/lagwell" srt &
    pids+=($!)
    local win graph
    win=$(window_named "Lagwell - srt")
    xdotool windowfocus --sync "$win"
    xdotool key --delay 60 Tab Tab Tab Tab Tab Tab Tab Return
    sleep 0.5
    xdotool windowfocus --sync "$win" key alt+g
    graph=$(window_named "Lagwell: traffic graph")
    # 45 s of 1316-byte payloads at about 2.6 Mbit/s, into an SRT caller.
    python3 -c 'import os, sys, time
for _ in range(11000): sys.stdout.buffer.write(os.urandom(1316)); sys.stdout.flush(); time.sleep(0.004)' 2>/dev/null |
        timeout 50 srt-live-transmit -q -c:1316 file://con "srt://127.0.0.1:29030?mode=caller&latency=800" &
    pids+=($!)
    sleep 3
    xdotool key Return # closes "Local to Remote LOOP started !!!", which has the focus
    sleep 37
    import -window "$graph" docs/lagwell-srt-graph.png
    echo "wrote docs/lagwell-srt-graph.png"
    xdotool windowfocus --sync "$win" key Escape
    sleep 0.5
    xdotool key y
}
srt_graph &
srt_job=$!
pids+=("$srt_job")

# The window: START as soon as it shows; the client's first datagram then
# captures it.
export DISPLAY=:97
x_server "$DISPLAY"
sleep 1
"$BUILD/lagwell" demo &
pids+=($!)
win=$(window_named "Lagwell - demo")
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

# Near the end of the run: the graph, from the menu bar (Alt+G).
sleep 58
xdotool windowfocus --sync "$win" key alt+g
graph=$(window_named "Lagwell: traffic graph")
sleep 1.5
import -window "$graph" docs/lagwell-traffic-graph.png
echo "wrote docs/lagwell-traffic-graph.png"
# Escape in the main window asks, during the run; Yes ends the run and the
# program.
xdotool windowfocus "$win" key Escape || true
sleep 0.5
xdotool key y || true

wait "$cli"
wait "$link_job" "$srt_job" # the other displays' pictures
"$BUILD/lagwell-cli" --plot "$work/run.jsonl" docs/lagwell-cli-plot.svg
echo "wrote docs/lagwell-cli-plot.svg"
