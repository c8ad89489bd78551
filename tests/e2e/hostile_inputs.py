#!/usr/bin/env python3
"""lagwell-cli against a hostile run: standard output or standard error that
nobody reads, a standard output whose reader goes away, SIGTERM at the first
moment the program can take it, a second relay on the same port, and stored
addresses and ports that no socket can take.

Everything goes to 127.0.0.1. Every run is bounded in time and ended by its
id; every wait has a deadline.
"""
import fcntl
import json
import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import Checks  # noqa: E402
from udp_peers import Echo, free_udp_port, wait_bound  # noqa: E402

CLI = os.path.abspath(sys.argv[1])
CONFIG = Path(tempfile.mkdtemp(prefix="lagwell-hostile-"))
ENV = dict(os.environ, XDG_CONFIG_HOME=str(CONFIG))
INI = CONFIG / "Marlpit-Works" / "lagwell.ini"
REPORT_KEYS = {"t", "drop", "delay", "fifo", "last", "total"}
checks = Checks()
check = checks.check


def end_within(proc, seconds):
    """Waits for the program to end: its status, and how long it took (None
    when it had to be killed)."""
    started = time.monotonic()
    try:
        proc.wait(timeout=seconds)
        return proc.returncode, time.monotonic() - started
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return None, None


class Client:
    """The SRT client: a datagram to the relay every 30 ms, counting the
    answers, until stopped (at most 15 s)."""

    def __init__(self, port):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(0.03)
        self.port = port
        self.answers = 0
        self.running = True
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def loop(self):
        deadline = time.monotonic() + 15
        while self.running and time.monotonic() < deadline:
            self.sock.sendto(b"ping", ("127.0.0.1", self.port))
            try:
                self.sock.recvfrom(2048)
                self.answers += 1
            except socket.timeout:
                pass

    def answers_within(self, count, seconds):
        """True once count more answers came, false after seconds."""
        target = self.answers + count
        deadline = time.monotonic() + seconds
        while self.answers < target and time.monotonic() < deadline:
            time.sleep(0.02)
        return self.answers >= target

    def close(self):
        self.running = False
        self.thread.join()
        self.sock.close()


FILLER = b"#" * 63 + b"\n"


def fill(write_end):
    """Fills the pipe with "#" lines through a description of its own, so the
    program's stays blocking, as a shell leaves it."""
    own = os.open(f"/proc/self/fd/{write_end}", os.O_WRONLY | os.O_NONBLOCK)
    try:
        while True:
            os.write(own, FILLER)
    except BlockingIOError:
        pass
    os.close(own)


def full_pipe():
    """A pipe whose buffer is full."""
    read_end, write_end = os.pipe()
    fill(write_end)
    return read_end, write_end


def drain(read_end, limit=None):
    """Reads what the pipe holds now (at most limit bytes)."""
    flags = fcntl.fcntl(read_end, fcntl.F_GETFL)
    fcntl.fcntl(read_end, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    data = b""
    try:
        while limit is None or len(data) < limit:
            chunk = os.read(read_end, 4096 if limit is None else min(4096, limit - len(data)))
            if not chunk:
                break
            data += chunk
    except BlockingIOError:
        pass
    fcntl.fcntl(read_end, fcntl.F_SETFL, flags)
    return data


def first_line(stream, seconds):
    """The first line the program writes; empty when none came in time."""
    ready, _, _ = select.select([stream], [], [], seconds)
    return stream.readline() if ready else b""


def relay_args(local, remote, *more):
    return [CLI, "--local", f"127.0.0.1:{local}", "--remote", f"127.0.0.1:{remote}", "--delay", "0", *more]


print("standard output a full pipe nobody reads: relaying goes on, SIGTERM ends the run, reports whole or dropped")
echo = Echo()
local = free_udp_port()
read_end, write_end = full_pipe()
proc = subprocess.Popen(relay_args(local, echo.port, "--json"), stdout=write_end, stderr=subprocess.PIPE, env=ENV)
client = Client(local)
check(client.answers_within(20, 5), "the client gets its answers")
time.sleep(1.5)  # a report is due: it finds no room
check(client.answers_within(20, 5), "answers go on after a report found no room")
drain(read_end, 5000)  # room for a few reports
time.sleep(1.5)
fill(write_end)  # and then none again
os.close(write_end)
time.sleep(1.2)  # the next report is due
proc.send_signal(signal.SIGTERM)
status, took = end_within(proc, 5)
client.close()
check(status == 0 and took is not None and took < 2, f"SIGTERM: status {status} after {took} s")
err = proc.stderr.read().decode()
proc.stderr.close()
lines = drain(read_end).decode().splitlines()
os.close(read_end)
reports = [line for line in lines if not line.startswith("#")]
whole = True
for line in reports:
    try:
        whole = whole and REPORT_KEYS <= set(json.loads(line))
    except ValueError:
        whole = False
check(reports and whole, f"{len(reports)} reports went out, each a whole line")
check("reports dropped: standard output had no room for them" in err, "the dropped reports are told at the end")

print("reports longer than a pipe takes in one write (1000 chosen slots): each reaches the reader whole")
# Every datagram after the capture drops: the run ends before the workers'
# three seconds without data would.
local = free_udp_port()
proc = subprocess.Popen(relay_args(local, echo.port, "--json", "--drop-slots", "0-999", "--duration", "2.5"),
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV)
client = Client(local)
try:
    out, err = proc.communicate(timeout=10)
except subprocess.TimeoutExpired:
    proc.kill()
    out, err = proc.communicate()
client.close()
lines = out.decode().splitlines()
whole = all(len(line) > 4096 and json.loads(line)["drop_slots"] == list(range(1000)) for line in lines)
check(proc.returncode == 0 and len(lines) >= 3 and whole, f"status {proc.returncode}, {len(lines)} whole reports")
check(b"reports dropped" not in err and b"cut short" not in err, "none dropped, none cut short")

print("standard error a full pipe nobody reads: relaying goes on, SIGTERM ends the run")
local = free_udp_port()
read_end, write_end = full_pipe()
proc = subprocess.Popen(relay_args(local, echo.port), stdout=subprocess.DEVNULL, stderr=write_end, env=ENV)
os.close(write_end)
client = Client(local)
check(client.answers_within(20, 5), "the client gets its answers")
time.sleep(1.2)
check(client.answers_within(20, 5), "answers go on past the first report")
proc.send_signal(signal.SIGTERM)
status, took = end_within(proc, 5)
client.close()
os.close(read_end)
check(status == 0 and took is not None and took < 2, f"SIGTERM: status {status} after {took} s")

print("standard output closed after its first line (| head -n 1): the run ends as STOP would, status 0")
local = free_udp_port()
proc = subprocess.Popen(relay_args(local, echo.port, "--json", "--save", "--section", "head", "--drop", "37"),
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=ENV)
client = Client(local)
first = first_line(proc.stdout, 5)
INI.unlink(missing_ok=True)  # START's save: the one seen at the end is STOP's
proc.stdout.close()
status, took = end_within(proc, 5)
client.close()
check(first.endswith(b"\n") and REPORT_KEYS <= set(json.loads(first)), "the first report came whole")
check(status == 0 and took is not None and took < 2, f"status {status} after {took} s")
check(INI.exists() and "[head]" in INI.read_text() and "Drop1000=37" in INI.read_text(), "STOP saved the section")

print("SIGTERM as soon as the program has its signals in hand: STOP, status 0, every time")
SIGNAL_BITS = (1 << (signal.SIGTERM - 1)) | (1 << (signal.SIGINT - 1))


def signals_held(pid):
    with open(f"/proc/{pid}/status") as status_file:
        for line in status_file:
            if line.startswith("SigBlk:"):
                return int(line.split()[1], 16) & SIGNAL_BITS == SIGNAL_BITS
    return False


outcomes = []
for _ in range(20):
    proc = subprocess.Popen(relay_args(free_udp_port(), echo.port), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env=ENV)
    deadline = time.monotonic() + 2
    while not signals_held(proc.pid) and time.monotonic() < deadline:
        pass
    proc.send_signal(signal.SIGTERM)
    outcomes.append(end_within(proc, 5)[0])
check(outcomes == [0] * 20, f"statuses {outcomes}")

print("a second relay on the same port: START fails at step 14 with err=98; the first keeps its client")
local = free_udp_port()
first_relay = subprocess.Popen(relay_args(local, echo.port), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env=ENV)
wait_bound(local, first_relay)
second = subprocess.run(relay_args(local, echo.port, "--duration", "3"), capture_output=True, text=True, env=ENV,
                        timeout=10)
check(second.returncode == 2, f"second relay: status {second.returncode}")
check("START: ERROR on step 14 !!! | Can't bind socket to local port | err=98." in second.stderr,
      second.stderr.strip())
client = Client(local)
check(client.answers_within(10, 5), "the first relay answers the client")
# Before the client goes: an answer to its closed port would end the run
# with a relay error.
first_relay.send_signal(signal.SIGTERM)
status = end_within(first_relay, 5)[0]
client.close()
check(status == 0, f"the first relay ends with status {status}")
again = subprocess.run(relay_args(local, echo.port, "--duration", "0.3"), capture_output=True, text=True, env=ENV,
                       timeout=10)
check(again.returncode == 0, f"START on the port STOP just freed: status {again.returncode} {again.stderr.strip()}")

print("stored addresses and ports no socket can take: START fails at their step with err=22")
BIND = "START: ERROR on step 14 !!! | Can't bind socket to local port | err=22."
CONNECT = "START: ERROR on step 22 !!! | Can't connect socket to remote server | err=22."
local = free_udp_port()
for name, values, box in (
        ("local 999.1.1.1", {"LocalIP": "999.1.1.1"}, BIND),
        ("local localhost", {"LocalIP": "localhost"}, BIND),
        ("local a megabyte of text", {"LocalIP": "7" * (1 << 20)}, BIND),
        ("local 127.1", {"LocalIP": "127.1"}, BIND),
        ("local 127.0.0.1 and more", {"LocalIP": "127.0.0.1 junk"}, BIND),
        ("local port -1", {"LocalPort": "-1"}, BIND),
        ("local port 65536", {"LocalPort": "65536"}, BIND),
        ("remote localhost", {"RemoteIP": "localhost"}, CONNECT),
        ("remote 0x7f.1", {"RemoteIP": "0x7f.1"}, CONNECT),
        ("remote 2130706433", {"RemoteIP": "2130706433"}, CONNECT),
        ("remote port 70000", {"RemotePort": "70000"}, CONNECT)):
    stored = {"LocalIP": "127.0.0.1", "LocalPort": str(local), "RemoteIP": "127.0.0.1", "RemotePort": str(echo.port),
              "DelayMS": "0", "Drop1000": "0", **values}
    INI.parent.mkdir(parents=True, exist_ok=True)
    INI.write_text("[hostile]\n" + "".join(f"{key}={value}\n" for key, value in stored.items()))
    run = subprocess.run([CLI, "--section", "hostile", "--duration", "1"], capture_output=True, text=True, env=ENV,
                         timeout=10)
    check(run.returncode == 2 and box in run.stderr, f"{name}: status {run.returncode}, {run.stderr.strip()[:100]}")

print("standard output and standard error closed at the start: the run relays and SIGTERM ends it")
local = free_udp_port()


def close_standard_outputs():
    os.close(1)
    os.close(2)


proc = subprocess.Popen(relay_args(local, echo.port), preexec_fn=close_standard_outputs, env=ENV)
client = Client(local)
check(client.answers_within(20, 5), "the client gets its answers")
time.sleep(1.2)
proc.send_signal(signal.SIGTERM)
status, took = end_within(proc, 5)
client.close()
check(status == 0, f"SIGTERM: status {status}")

print("a settings file that is a FIFO, or locked by a live program: told on standard error, the run goes on")
local = free_udp_port()
INI.unlink(missing_ok=True)
os.mkfifo(INI)
started = time.monotonic()
run = subprocess.run([*relay_args(local, echo.port), "--duration", "0.5", "--save"], capture_output=True, text=True,
                     env=ENV, timeout=10)
check(run.returncode == 0 and "not a regular file" in run.stderr and time.monotonic() - started < 5,
      f"FIFO: status {run.returncode} after {time.monotonic() - started:.1f} s, {run.stderr.strip()[:120]}")
INI.unlink()
holder = subprocess.Popen(["sleep", "30"])
Path(str(INI) + ".lock").write_text(f"{holder.pid}\nsleep\n{socket.gethostname()}\n")
started = time.monotonic()
proc = subprocess.Popen([*relay_args(local, echo.port), "--save"], stdout=subprocess.DEVNULL,
                        stderr=subprocess.PIPE, text=True, env=ENV)
time.sleep(0.3)
proc.send_signal(signal.SIGTERM)
status, took = end_within(proc, 5)
err = proc.stderr.read()
holder.kill()
holder.wait()
check(status == 0 and took is not None and time.monotonic() - started < 5 and "is locked" in err,
      f"locked: status {status} after {time.monotonic() - started:.1f} s, {err.strip()[:120]}")
echo.close()

sys.exit(checks.summary())
