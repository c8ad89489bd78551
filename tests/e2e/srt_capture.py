#!/usr/bin/env python3
"""lagwell-cli's packet capture of a real SRT run, read by Debian's tshark.

A real SRT sender and receiver on 127.0.0.1 talk through `lagwell-cli
--capture` with a delay, drops and a bottleneck. tshark must read the file
with no complaint and decode SRT; its counts of data packets,
retransmissions, ACKs and NAKs read each way must equal the SRT view's in
the run's last --json report; and the datagrams marked dropped must be
exactly those read but never written on: what was read from a side, less
what was written to the far side, is what the capture says was dropped.

Bounded in time; ports picked free at its start; every process it started
ended by its id.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from collections import Counter
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import Checks  # noqa: E402
from srt_stream import CHUNK, FILLER, SRT_LIVE_TRANSMIT, Processes, paced  # noqa: E402
from udp_peers import free_udp_port  # noqa: E402

DELAY_MS, DROP, RATE_KBIT, QUEUE_MS = 30, 10, 6000, 20
MBIT, SECONDS, LATENCY_MS = 3, 4, 400
CASE_LIMIT_S = 40
# What each way reads and what the far side is then written: the SRT view's
# direction of each, and the side it reads.
WAYS = (("l2r", "from-client", "to-remote"), ("r2l", "from-remote", "to-client"))
FIELDS = ["frame.interface_name", "frame.time_epoch", "srt.iscontrol", "srt.type", "srt.msg.rexmit",
          "udp.payload", "frame.comment"]


def run_tshark(args, checks):
    """tshark's standard output; checks that it ended well with nothing on
    standard error but the note it gives a root user."""
    done = subprocess.run(["tshark"] + args, capture_output=True, text=True, timeout=60)
    complaints = [line for line in done.stderr.splitlines() if "Running as user" not in line]
    checks.check(done.returncode == 0 and not complaints,
                 f"tshark {' '.join(args[2:4])}... reads the capture without complaint "
                 f"(status {done.returncode}, {complaints[:3]})")
    return done.stdout


def main():
    cli = os.path.abspath(sys.argv[1])
    checks = Checks()
    check = checks.check
    folder = Path(tempfile.mkdtemp(prefix="lagwell-e2e-capture-"))
    procs = Processes()
    started = time.monotonic()
    try:
        local, remote = free_udp_port(), free_udp_port()
        capture = folder / "run.pcapng"
        env = dict(os.environ, XDG_CONFIG_HOME=str(folder / "config"))
        srt = SRT_LIVE_TRANSMIT
        query = f"latency={LATENCY_MS}"
        out = open(folder / "out.bin", "wb")
        receiver = procs.spawn(srt + [f"srt://127.0.0.1:{remote}?mode=listener&{query}", "file://con"],
                               stdout=out, stderr=subprocess.DEVNULL)
        reports = open(folder / "reports.jsonl", "w")
        lines = open(folder / "stderr.txt", "w")
        lagwell = procs.spawn([cli, "--local", f"127.0.0.1:{local}", "--remote", f"127.0.0.1:{remote}",
                               "--delay", str(DELAY_MS), "--drop", str(DROP), "--rate", str(RATE_KBIT),
                               "--queue", str(QUEUE_MS), "--json", "--section", "e2e-capture",
                               "--capture", str(capture)], stdout=reports, stderr=lines, env=env)
        time.sleep(0.5)
        sender = procs.spawn(srt + ["file://con", f"srt://127.0.0.1:{local}?mode=caller&{query}"],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Filler until the receiver writes, the stream, then filler for the
        # last retransmissions (srt_through_lagwell.py tells why).
        interval = CHUNK * 8 / (MBIT * 1e6)
        out_path = folder / "out.bin"
        paced(sender.stdin, (FILLER for _ in range(int(5 / interval))), interval,
              stop=lambda: out_path.stat().st_size > 0)
        paced(sender.stdin, (os.urandom(CHUNK) for _ in range(int(SECONDS / interval))), interval)
        paced(sender.stdin, (FILLER for _ in range(int((LATENCY_MS / 1000 + 1) / interval))), interval)
        # The relay stops while both peers are still up.
        lagwell.send_signal(signal.SIGINT)
        status = lagwell.wait(timeout=10)
        reports.close()
        lines.close()
        check(status == 0, f"lagwell-cli ends with status 0 on SIGINT (got {status})")
        stderr = (folder / "stderr.txt").read_text()
        check("Capture to" not in stderr, "the capture kept every datagram and ended well (no capture line)")
        last = json.loads((folder / "reports.jsonl").read_text().splitlines()[-1])
        check(last["srt"] is not None, "the SRT view is engaged")

        decode = ["-r", str(capture), "-d", f"udp.port=={local},srt", "-d", f"udp.port=={remote},srt"]
        complaints = run_tshark(decode + ["-Y", "_ws.malformed || _ws.expert.severity >= \"Warning\""], checks)
        check(complaints == "", f"nothing malformed, no warning ({complaints[:200]!r})")
        rows = [line.split("\t") for line in run_tshark(
            decode + ["-T", "fields", "-E", "separator=/t"] + [a for f in FIELDS for a in ("-e", f)],
            checks).splitlines()]
        records = [dict(zip(FIELDS, row)) for row in rows]
        check(len(records) > 2 * SECONDS / interval, f"the capture holds the run ({len(records)} packets)")

        for way, read, written in WAYS:
            check_way(check, last, records, way, read, written)
        print(f"  ({time.monotonic() - started:.1f} s)")
        check(time.monotonic() - started < CASE_LIMIT_S, "within the time limit")
    finally:
        procs.end_all()
    if checks.failures:
        print(f"  files kept in {folder}")
    else:
        shutil.rmtree(folder, ignore_errors=True)
    return checks.summary()


def check_way(check, last, records, way, read, written):
    reads = [r for r in records if r["frame.interface_name"] == read]
    writes = [r for r in records if r["frame.interface_name"] == written]
    view = last["srt"][way]
    control = [r for r in reads if r["srt.iscontrol"] == "1"]
    counts = {
        "data": sum(r["srt.iscontrol"] == "0" for r in reads),
        "retransmitted": sum(r["srt.iscontrol"] == "0" and r["srt.msg.rexmit"] == "1" for r in reads),
        "ack": sum(r["srt.type"] == "0x0002" for r in control),
        "nak": sum(r["srt.type"] == "0x0003" for r in control),
    }
    for name, count in counts.items():
        check(count == view[name], f"{way}: tshark's {name} {count} equals the SRT view's {view[name]}")

    # The datagrams read up to the read of the last one written: each was
    # written on (first in, first out) unless the capture says it dropped.
    # A batch's datagrams share their read's time, so the last written one
    # is found by its place in the order, not by its time.
    settled = []
    pending = iter(writes)
    expected = next(pending, None)
    for r in reads:
        if expected is None:
            break
        settled.append(r)
        if not r["frame.comment"].startswith("dropped: ") and r["udp.payload"] == expected["udp.payload"]:
            expected = next(pending, None)
    dropped = [r for r in settled if r["frame.comment"].startswith("dropped: ")]
    missing = Counter(r["udp.payload"] for r in settled) - Counter(w["udp.payload"] for w in writes)
    check(missing == Counter(r["udp.payload"] for r in dropped),
          f"{way}: the {len(dropped)} datagrams marked dropped are those never written on "
          f"({sum(missing.values())} missing)")
    unread = Counter(w["udp.payload"] for w in writes) - Counter(r["udp.payload"] for r in reads)
    check(not unread, f"{way}: every datagram written was read ({sum(unread.values())} were not)")
    causes = Counter(r["frame.comment"] for r in reads if r["frame.comment"].startswith("dropped: "))
    check(causes["dropped: queue"] == last["total"][way]["queue_drops"],
          f"{way}: queue drops named as the report counts them ({dict(causes)})")
    if way == "l2r":
        check(causes["dropped: drop map"] > 0 and view["retransmitted"] > 0,
              "the drop map dropped data and SRT retransmitted it")
    check(all(r["frame.comment"] == "" or r["frame.comment"].startswith("dropped: ") for r in reads) and
          all(w["frame.comment"].startswith("relayed after ") for w in writes),
          f"{way}: a read is dropped or plain, a write tells its delay")


if __name__ == "__main__":
    sys.exit(main())
