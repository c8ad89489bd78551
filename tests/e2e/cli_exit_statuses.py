#!/usr/bin/env python3
"""lagwell-cli as a script would run it: its usage errors, its exit statuses,
its output, and the settings it does and does not write.

Everything goes to 127.0.0.1 (a bind to 192.0.2.1 is tried, and refused,
without sending anything). Each run is bounded in time and ended by its id.
"""
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import Checks  # noqa: E402
from udp_peers import Echo, free_udp_port, wait_bound  # noqa: E402

CLI = os.path.abspath(sys.argv[1])
CONFIG = Path(tempfile.mkdtemp(prefix="lagwell-cli-"))
ENV = dict(os.environ, XDG_CONFIG_HOME=str(CONFIG))
INI = CONFIG / "Marlpit-Works" / "lagwell.ini"
checks = Checks()
check = checks.check


def start(*args):
    return subprocess.Popen([CLI, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=ENV)


def finish(proc, timeout=10):
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        return None, out, err
    return proc.returncode, out, err


def wait_for_port(proc, port, first, client=None):
    """Sends the first datagram (from client, if given) once the relay
    listens; it may take a moment to start."""
    if not wait_bound(port, proc):
        return
    if client:
        client.sendto(first, ("127.0.0.1", port))
    else:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.sendto(first, ("127.0.0.1", port))


def box_lines(err):
    """The message-box lines of standard error: "caption: text"; not the
    relay's debug lines, nor the program's own (where the run stands)."""
    return [line for line in err.splitlines()
            if ": " in line and not line.startswith(("WorkLoop(", "First ", "lagwell-cli: "))]


def own_lines(err):
    """The program's own lines of standard error: "lagwell-cli: ..."."""
    return [line for line in err.splitlines() if line.startswith("lagwell-cli: ")]


print("usage errors: status 64 before anything is opened")
for args in (["--delay", "1001"], ["--drop", "-1"], ["--local", "999.1.1.1:80"], ["--remote", "127.0.0.1:65536"],
             ["--local", "127.0.0.1"], ["--duration", "0"], ["--pool", "99"], ["--pool", "100001"], ["--bogus"],
             ["stray"], ["--section", ""]):
    status, out, err = finish(start(*args))
    check(status == 64 and out == "" and "lagwell-cli:" in err, f"{' '.join(args)} -> {status}: {err.splitlines()[0]}")
check(not INI.exists(), "no settings file written by usage errors")

print("a capture file that cannot be written: status 73 before START")
fifo = CONFIG / "capture.fifo"
os.mkfifo(fifo)
for path, why in ((CONFIG, "Is a directory"), (fifo, "Not a regular file"),
                  (CONFIG / "none" / "run.pcapng", "No such file or directory")):
    status, out, err = finish(start("--local", f"127.0.0.1:{free_udp_port()}", "--remote", "127.0.0.1:9", "--save",
                                    "--capture", str(path)))
    check(status == 73 and out == "" and err == f"lagwell-cli: can't write the capture {path}: {why}\n",
          f"--capture {path.name} -> {status}: {err.strip()}")
check(not INI.exists(), "no settings saved: START never came")

print("a failed START: status 2, its box on standard error, then the same in plain words")
port = free_udp_port()
status, out, err = finish(start("--local", f"192.0.2.1:{port}", "--remote", "127.0.0.1:9"))
check(status == 2, f"status {status}")
check(box_lines(err) == ["START: ERROR on step 14 !!! | Can't bind socket to local port | err=99."], err.strip())
check(own_lines(err) == [f"lagwell-cli: START could not listen on 192.0.2.1:{port}, the local address: this machine "
                         "has no such address"], f"{own_lines(err)}")

print("a failed capture: status 3")
local = free_udp_port()
proc = start("--local", f"127.0.0.1:{local}", "--remote", "127.0.0.1:9")
wait_for_port(proc, local, b"x" * 1536)
status, out, err = finish(proc)
check(status == 3, f"status {status}")
check(box_lines(err) == ["Init SRT client connection: ERROR on step 2 !!! | "
                         "Error on read first packet from client | err=90."], err.strip())

print("a relay error: status 4, the box, then the last report")
local, closed = free_udp_port(), free_udp_port()
proc = start("--local", f"127.0.0.1:{local}", "--remote", f"127.0.0.1:{closed}", "--delay", "0", "--json")
wait_for_port(proc, local, b"hello")
status, out, err = finish(proc)
check(status == 4, f"status {status}")
check(box_lines(err) == ["Lagwell: Local to Remote LOOP started !!!",
                         "Lagwell ERROR: ERROR on read from Remote : ln=-1  err=111."], err.strip())
reports = [json.loads(line) for line in out.splitlines()]
check(len(reports) == 1 and reports[0]["total"]["l2r"]["wr_packs"] == 1, f"last report: {out.strip()}")

print("--duration: STOP after the time, status 0, the seven lines each second")
echo = Echo()
local = free_udp_port()
started = time.monotonic()
proc = start("--local", f"127.0.0.1:{local}", "--remote", f"127.0.0.1:{echo.port}", "--duration", "2.5",
             "--section", "ci", "--save")
client = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
client.bind(("127.0.0.1", 0))
wait_for_port(proc, local, b"hello", client)
for _ in range(100):  # traffic until after the end, so the relay never runs dry of data
    client.sendto(b"ping", ("127.0.0.1", local))
    time.sleep(0.03)
status, out, err = finish(proc)
client.close()
elapsed = time.monotonic() - started
check(status == 0, f"status {status} after {elapsed:.1f} s")
check(2.4 <= elapsed < 5, "the duration counts from START")
check(box_lines(err) == ["Lagwell: Local to Remote LOOP started !!!"], err.strip())
told = own_lines(err)
check(len(told) == 3 and told[0] == f"lagwell-cli: waiting for the client on 127.0.0.1:{local}"
      and told[1].startswith("lagwell-cli: L->R summary: read ") and told[2].startswith("lagwell-cli: R->L summary: "),
      f"the wait for the client, then each direction's summary: {told}")
blocks = [b for b in out.split("\n\n") if b.strip()]
check(len(blocks) >= 2 and all(len(b.strip().splitlines()) == 7 for b in blocks), f"{len(blocks)} seven-line reports")
check(blocks and blocks[-1].startswith("Drop 0 packets per 1000 packets\nDelay 100 ms\n"), "the window's text")
check(INI.exists() and "[ci]" in INI.read_text(), "--save writes the section")

print("--capture-limit: the capture stops at its limit with one line, the relay runs on, status 0")
capture = CONFIG / "limited.pcapng"
local = free_udp_port()
proc = start("--local", f"127.0.0.1:{local}", "--remote", f"127.0.0.1:{echo.port}", "--delay", "0",
             "--duration", "2", "--capture", str(capture), "--capture-limit", "1", "--capture-snaplen", "all")
client = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
client.bind(("127.0.0.1", 0))
wait_for_port(proc, local, b"hello", client)
for _ in range(100):  # 2.8 MB of datagrams and their echoes in a second, past the limit
    for _ in range(10):
        client.sendto(b"x" * 1400, ("127.0.0.1", local))
    time.sleep(0.01)
status, out, err = finish(proc)
client.close()
limit_line = f"lagwell-cli: Capture to {capture} stopped at its limit of 1 MB"
check(status == 0 and err.splitlines().count(limit_line) == 1, f"status {status}, one line: {limit_line}")
check(0 < capture.stat().st_size <= 1000000, f"the file holds at most its limit ({capture.stat().st_size} bytes)")
check(sum(1 for b in out.split("\n\n") if b.strip()) >= 2, "the reports go on past the capture's stop")

print("the saved set-up runs again from its section alone; without --save nothing changes")
before = INI.read_text()
proc = start("--section", "ci", "--delay", "7", "--duration", "0.5")
status, out, err = finish(proc)
check(status == 0 and box_lines(err) == [], f"status {status} {err.strip()}")
check(INI.read_text() == before, "the settings file is unchanged")

print("SIGTERM: STOP, status 0")
proc = start("--section", "ci")
time.sleep(0.7)
proc.send_signal(signal.SIGTERM)
status, out, err = finish(proc)
check(status == 0, f"status {status}")
echo.close()

sys.exit(checks.summary())
