#!/usr/bin/env bash
# Makes docs/lagwell-window.png: the real window under a virtual X server,
# driven by keys as a user would (START, the capture box) while a client and
# an echo endpoint on 127.0.0.1 talk through it. Needs X tools that the
# program itself does not; installs them when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

for p in xvfb imagemagick xdotool x11-utils; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ -n "${missing[*]:-}" ]; then
    SUDO=(); [ "$(id -u)" -eq 0 ] || SUDO=(sudo)
    DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq "${missing[@]}"
fi

LAGWELL=${1:-build/release/lagwell}
[ -x "$LAGWELL" ] || { cmake --preset release >/dev/null && cmake --build --preset release; }

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/Marlpit-Works"
cat > "$XDG_CONFIG_HOME/Marlpit-Works/lagwell.ini" <<INI
[demo]
LocalIP=127.0.0.1
LocalPort=29000
RemoteIP=127.0.0.1
RemotePort=29001
DelayMS=50
Drop1000=10
INI

# The echo endpoint and a client that sends 200 datagrams a second for a
# bounded time, both on 127.0.0.1.
python3 - <<'PY' &
import socket, time
echo = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); echo.bind(("127.0.0.1", 29001)); echo.settimeout(0.01)
client = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); client.bind(("127.0.0.1", 0)); client.settimeout(0)
end = time.monotonic() + 25
while time.monotonic() < end:
    client.sendto(b"x" * 1316, ("127.0.0.1", 29000))
    try:
        data, peer = echo.recvfrom(2048); echo.sendto(data, peer)
    except OSError:
        pass
    try:
        client.recv(2048)
    except OSError:
        pass
    time.sleep(0.005)
PY

export DISPLAY=:97
Xvfb "$DISPLAY" -screen 0 900x600x24 -nolisten tcp &
sleep 1
"$LAGWELL" demo &
for _ in $(seq 50); do
    win=$(xdotool search --name '^Lagwell$' 2>/dev/null | head -1) && [ -n "$win" ] && break
    sleep 0.2
done
xdotool windowfocus --sync "$win"
# From the first box, seven tabs reach START.
xdotool key --delay 60 Tab Tab Tab Tab Tab Tab Tab Return
sleep 1.5
xdotool key Return   # closes "Local to Remote LOOP started !!!"
sleep 3.2
import -window "$win" docs/lagwell-window.png
echo "wrote docs/lagwell-window.png"
xdotool windowfocus --sync "$win" key Escape
