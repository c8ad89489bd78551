#!/usr/bin/env python3
"""lagwell-cli changed while it runs, as a script changes it.

A real SRT pair on 127.0.0.1 with lagwell-cli between them and a schedule
that raises the drop from 0 to 50 per 1000: the receiver's loss counter
rises only after that step. Commands on standard input, junk among them:
answered one a line, the run going on after them and after the end of the
input, and a stop that ends the run as SIGTERM does; input that is only
junk (/dev/zero) read no more. Schedule files that
are no schedule: refused with the usual statuses before anything is opened.

Arguments: lagwell-cli. Every process is bounded in time and ended by its
id; everything goes to 127.0.0.1.
"""
import json
import os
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
from srt_stream import CHUNK, FILLER, SRT_LIVE_TRANSMIT, Processes, last_stats, paced  # noqa: E402
from udp_peers import Echo, free_udp_port, wait_bound  # noqa: E402

CLI = os.path.abspath(sys.argv[1])
WORK = Path(tempfile.mkdtemp(prefix="lagwell-scripted-"))
ENV = dict(os.environ, XDG_CONFIG_HOME=str(WORK / "config"))
COMMANDS = "; the commands are delay, drop, jitter, seed, rate, queue, loss, reorder, reorder-ms, duplicate, corrupt, loss-gemodel, jitter-dist, drop-slots, outage, reset, stop"
checks = Checks()
check = checks.check


class Lines:
    """The lines of a process's standard error, each with the moment it was
    read, gathered on a thread of their own."""

    def __init__(self, stream):
        self.lines = []
        self.thread = threading.Thread(target=self.read, args=(stream,), daemon=True)
        self.thread.start()

    def read(self, stream):
        for line in iter(stream.readline, b""):
            self.lines.append((time.monotonic(), line.decode(errors="replace").rstrip("\n")))

    def when(self, text):
        return next((at for at, line in self.lines if line == text), None)

    def texts(self, prefix):
        return [line for _, line in self.lines if line.startswith(prefix)]


def reports(text):
    return [json.loads(line) for line in text.splitlines() if line.strip()]


def srt_loss_rises_after_the_step():
    print("case srt: a schedule raises the drop from 0 to 50 per 1000 under a real SRT stream")
    procs = Processes()
    try:
        local, remote = free_udp_port(), free_udp_port()
        (WORK / "steps.txt").write_text("# no loss first\n0 drop 0\n3 drop 50   # then 50 per 1000\n")
        mbit, seconds = 4, 9
        packets = int(mbit * 1e6 / 8 / CHUNK * seconds)
        interval = CHUNK * 8 / (mbit * 1e6)
        srt = SRT_LIVE_TRANSMIT + ["-s:20", "-f", "-pf:json"]
        out = open(WORK / "out.bin", "wb")
        rcv_stats = WORK / "rcv.json"
        receiver = procs.spawn(srt + [f"-statsout:{rcv_stats}", f"srt://127.0.0.1:{remote}?mode=listener&latency=800",
                                      "file://con"], stdout=out, stderr=subprocess.DEVNULL)
        report_file = open(WORK / "srt.jsonl", "w")
        lagwell = procs.spawn([CLI, "--local", f"127.0.0.1:{local}", "--remote", f"127.0.0.1:{remote}", "--delay",
                               "20", "--json", "--schedule", str(WORK / "steps.txt")],
                              stdout=report_file, stderr=subprocess.PIPE, env=ENV)
        told = Lines(lagwell.stderr)
        check(wait_bound(local, lagwell), "lagwell-cli holds its local port")
        sender = procs.spawn(srt + ["file://con", f"srt://127.0.0.1:{local}?mode=caller&latency=800"],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        # The receiver's loss counter, sampled with the moment of each
        # sample, while the stream runs.
        samples = []
        sampling = threading.Event()

        def sample():
            while not sampling.is_set():
                stats = last_stats(rcv_stats)
                if stats:
                    samples.append((time.monotonic(), stats["recv"]["packetsLost"]))
                time.sleep(0.05)

        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        out_path = WORK / "out.bin"
        paced(sender.stdin, (FILLER for _ in range(int(5 / interval))), interval,
              stop=lambda: out_path.stat().st_size > 0)
        paced(sender.stdin, (os.urandom(CHUNK) for _ in range(packets)), interval)
        paced(sender.stdin, (FILLER for _ in range(int(2.3 / interval))), interval)
        time.sleep(0.5)
        sampling.set()
        sampler.join()

        lagwell.send_signal(signal.SIGINT)
        status = lagwell.wait(timeout=10)
        report_file.close()
        receiver.send_signal(signal.SIGINT)
        receiver.wait(timeout=5)
        out.close()
        told.thread.join(timeout=5)

        check(status == 0, f"lagwell-cli ends with status 0 on SIGINT (got {status})")
        check(told.texts("control:") == ["control: drop 0", "control: drop 50"],
              f"each step told on standard error ({told.texts('control:')})")
        stepped = told.when("control: drop 50")
        docs = reports((WORK / "srt.jsonl").read_text())
        listed = [(c["t"], c["command"]) for doc in docs for c in doc["changes"]]
        check([c for _, c in listed] == ["drop 0", "drop 50"] and listed[0][0] == 0 and listed[1][0] >= 3,
              f"the reports list each step with its time since the capture ({listed})")
        in_force = [(doc["t"], doc["drop"]) for doc in docs]
        check(all(drop == (50 if t >= listed[1][0] else 0) for t, drop in in_force) if len(listed) == 2 else False,
              "the reports show drop 0 before the step and 50 from it on")
        before = [lost for at, lost in samples if stepped is not None and at < stepped]
        after = [lost for at, lost in samples if stepped is not None and at > stepped]
        check(len(before) > 10 and all(lost == 0 for lost in before),
              f"the receiver lost nothing before the step ({len(before)} samples, most {max(before, default=None)})")
        final = last_stats(rcv_stats)
        lost = final["recv"]["packetsLost"] if final else 0
        check(after and lost > 0, f"the receiver's loss counter rose after it (to {lost})")
        total = docs[-1]["total"]["l2r"] if docs else {"rd_packs": 0, "wr_packs": 0}
        dropped = total["rd_packs"] + 1 - total["wr_packs"]
        check(0 < lost <= dropped, f"within what the relay dropped (0 < {lost} <= {dropped})")
    finally:
        procs.end_all()


def control_on_standard_input():
    print("case control: commands on standard input, junk among them")
    procs = Processes()
    echo = Echo()
    try:
        for ending in ("end of input", "stop"):
            local = free_udp_port()
            lagwell = procs.spawn([CLI, "--local", f"127.0.0.1:{local}", "--remote", f"127.0.0.1:{echo.port}",
                                   "--delay", "0", "--json", "--control", "--save", "--section", "control"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV)
            told = Lines(lagwell.stderr)
            check(wait_bound(local, lagwell), "lagwell-cli holds its local port")
            client = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            client.sendto(b"first", ("127.0.0.1", local))
            lagwell.stdin.write(b"drop 20\nbogus\n\x00\xff\x01junk\n" + b"9" * 5000 + b"\ndelay 1001\n")
            lagwell.stdin.flush()
            if ending == "stop":
                lagwell.stdin.write(b"stop\ndelay 7\n")
                lagwell.stdin.flush()
            lagwell.stdin.close()
            if ending == "end of input":
                # The run goes on without its input: reports keep coming.
                time.sleep(1.5)
                check(lagwell.poll() is None, "the run goes on after the end of standard input")
                lagwell.send_signal(signal.SIGTERM)
            try:
                lagwell.wait(timeout=10)
            except subprocess.TimeoutExpired:
                lagwell.kill()
                lagwell.wait(timeout=5)
            out = lagwell.stdout.read()
            client.close()
            told.thread.join(timeout=5)
            check(lagwell.returncode == 0, f"{ending}: status 0 (got {lagwell.returncode})")
            expected = ["control: drop 20", 'control: error: unknown command "bogus"' + COMMANDS,
                        'control: error: unknown command "???junk"' + COMMANDS,
                        "control: error: a line longer than 4096 bytes",
                        'control: error: delay needs a whole number of milliseconds, 0..1000, not "1001"']
            if ending == "stop":
                expected.append("control: stop")
            check(told.texts("control:") == expected, f"{ending}: each line answered ({told.texts('control:')})")
            docs = reports(out.decode())
            listed = [c["command"] for doc in docs for c in doc["changes"]]
            check(docs and docs[-1]["drop"] == 20 and docs[-1]["delay"] == 0,
                  f"{ending}: the good command in force, the bad ones changed nothing")
            check(listed == (["drop 20", "stop"] if ending == "stop" else ["drop 20"]),
                  f"{ending}: the reports list what was applied ({listed})")
            ini = (WORK / "config" / "Marlpit-Works" / "lagwell.ini").read_text()
            check("DelayMS=0" in ini and "Drop1000=20" in ini, f"{ending}: STOP saved the values in force")
    finally:
        echo.close()
        procs.end_all()


def control_from_junk():
    print("case junk: --control < /dev/zero, read no more after one line, the run going on without a busy core")
    echo = Echo()
    local = free_udp_port()
    with open("/dev/zero", "rb") as zero:
        lagwell = subprocess.Popen([CLI, "--local", f"127.0.0.1:{local}", "--remote", f"127.0.0.1:{echo.port}",
                                    "--delay", "0", "--control", "--duration", "2.5"], stdin=zero,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=ENV)
    told = Lines(lagwell.stderr)
    try:
        check(wait_bound(local, lagwell), "lagwell-cli holds its local port")
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as client:
            client.sendto(b"first", ("127.0.0.1", local))
            time.sleep(2)
            with open(f"/proc/{lagwell.pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
            status = lagwell.wait(timeout=10)
    finally:
        if lagwell.poll() is None:
            lagwell.kill()
            lagwell.wait()
        echo.close()
    told.thread.join(timeout=5)
    check(status == 0, f"status {status}")
    check(told.texts("control:") == ["control: error: standard input is no longer read: 1048576 bytes came without "
                                     "a command"], f"one line tells it ({told.texts('control:')})")
    check(cpu < 1.0, f"{cpu:.2f} s of CPU in the first 2 s, no busy core")


def stop_before_the_capture():
    print("case early stop: a stop before any client ends the run at once, with a report of nothing captured")
    for how in ("--control", "--schedule"):
        (WORK / "stop.txt").write_text("0 stop\n")
        local = free_udp_port()
        args = ["--control"] if how == "--control" else ["--schedule", str(WORK / "stop.txt")]
        lagwell = subprocess.Popen([CLI, "--local", f"127.0.0.1:{local}", "--remote", "127.0.0.1:9", "--json", *args],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV)
        if how == "--control":
            lagwell.stdin.write(b"stop\n")
            lagwell.stdin.flush()
        elif wait_bound(local, lagwell):
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as client:
                client.sendto(b"first", ("127.0.0.1", local))
        try:
            out, err = lagwell.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            lagwell.kill()
            out, err = lagwell.communicate()
        docs = reports(out.decode())
        check(lagwell.returncode == 0 and len(docs) == 1 and docs[0]["t"] == 0
              and [c["command"] for c in docs[0]["changes"]] == ["stop"]
              and docs[0]["total"]["l2r"]["wr_packs"] == 0,
              f"{how}: status {lagwell.returncode}, {len(docs)} report of nothing relayed")
        check(b"nothing was captured" in err, f"{how}: told on standard error")


def bad_schedule_files():
    print("case files: schedules refused before anything is opened, a FIFO without waiting for it")
    folder = WORK / "files"
    folder.mkdir()
    (folder / "backwards.txt").write_text("0 drop 0\n# and then\n5 drop 20\n2 drop 50\n")
    (folder / "range.txt").write_text("1 drop 5000\n")
    (folder / "unknown.txt").write_text("1 lose 20\n")
    (folder / "junk.bin").write_bytes(bytes(range(256)) * 16)
    with open(folder / "big.txt", "wb") as big:
        big.write(b"1 drop 10\n" * (1024 * 1024))
    os.mkfifo(folder / "fifo")  # no writer: an open that waits would hang here
    cases = [
        ("backwards.txt", 64, "line 4: 2 s is before 5 s, the time of line 3"),
        ("range.txt", 64, 'line 1: drop needs a whole number of datagrams per 1000, 0..1000, not "5000"'),
        ("unknown.txt", 64, 'line 1: unknown command "lose"' + COMMANDS),
        ("junk.bin", 64, 'line 1: "?????????" is no time: seconds since the capture, like 2.5'),
        ("big.txt", 64, "longer than 1048576 bytes"),
        ("missing.txt", 66, "No such file or directory"),
        ("fifo", 66, "a FIFO, not a regular file"),
        ("", 66, "Is a directory"),
    ]
    config = WORK / "files-config"
    for name, expected, fault in cases:
        path = str(folder / name) if name else str(folder)
        local = free_udp_port()
        result = subprocess.run([CLI, "--local", f"127.0.0.1:{local}", "--remote", "127.0.0.1:9", "--save",
                                 "--schedule", path], capture_output=True, text=True, timeout=20,
                                env=dict(ENV, XDG_CONFIG_HOME=str(config)))
        first = result.stderr.splitlines()[0] if result.stderr else ""
        told = (f"lagwell-cli: --schedule {path}: {fault}" if expected == 64
                else f"lagwell-cli: can't read the schedule {path}: {fault}")
        check(result.returncode == expected and first == told, f"{name or 'a folder'} -> {result.returncode}: {first}")
        check("SocketBuffers" not in result.stderr and not config.exists(), f"{name or 'a folder'}: nothing opened")


def main():
    started = time.monotonic()
    for case in (bad_schedule_files, stop_before_the_capture, control_from_junk, control_on_standard_input,
                 srt_loss_rises_after_the_step):
        case()
    print(f"  ({time.monotonic() - started:.1f} s)")
    if checks.failures:
        print(f"  files kept in {WORK}")
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
