#!/usr/bin/env python3
"""A long SRT stream through lagwell-cli, every byte checked at the far end.

A real SRT caller (srt-live-transmit) sends to lagwell-cli's local port,
lagwell-cli holds every datagram for the delay and relays it to a real SRT
listener. The payload is a numbered run of 1316-byte chunks paced at the
given rate; the listener's output must hold every chunk, in order, whole.
lagwell-cli gets a pool sized for the rate and the delay (--pool), the way
the README tells.

    bench/srt_long_run.py [--cli PATH] [--seconds 60] [--mbit 50] [--delay 1000] [--pool N]

Prints the figures and "PASS" or "FAIL"; exit status 0 on PASS. Everything
on 127.0.0.1, every process it starts ended by its id, bounded in time.
Not a test: it takes the whole of --seconds and more.
"""
import argparse
import json
import math
import os
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from srt_stream import CHUNK, FILLER, SRT_LIVE_TRANSMIT, Processes, last_stats, paced  # noqa: E402
from udp_peers import free_udp_port  # noqa: E402

MAGIC = b"LWSR"


def chunk(seq):
    head = MAGIC + struct.pack(">I", seq)
    body = bytes((seq + i) & 0xFF for i in range(8)) * ((CHUNK - 8) // 8) + b"\0" * ((CHUNK - 8) % 8)
    return head + body


class Checker(threading.Thread):
    """Reads the listener's output: from the first byte of chunk 0 on, the
    stream must be chunks 0, 1, 2 ... count-1, each whole; before and after,
    filler."""

    def __init__(self, stream, count):
        super().__init__(daemon=True)
        self.stream, self.count = stream, count
        self.bytes_in = 0
        self.good = 0
        self.first_fault = None

    def run(self):
        start = MAGIC + struct.pack(">I", 0)
        pending = b""
        synced = False
        while True:
            data = self.stream.read1(1 << 16)
            if not data:
                return
            self.bytes_in += len(data)
            pending += data
            if not synced:
                at = pending.find(start)
                if at < 0:
                    pending = pending[-(len(start) - 1):]
                    continue
                pending = pending[at:]
                synced = True
            while len(pending) >= CHUNK and self.good < self.count and self.first_fault is None:
                piece, pending = pending[:CHUNK], pending[CHUNK:]
                if piece != chunk(self.good):
                    seq = struct.unpack(">I", piece[4:8])[0] if piece[:4] == MAGIC else None
                    self.first_fault = f"chunk {self.good} expected, got {'filler' if seq is None else seq}"
                    break
                self.good += 1
            if self.good >= self.count or self.first_fault is not None:
                pending = b""


def proc_figures(pid):
    figures = {}
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
        fields = stat[stat.rindex(")") + 2:].split()
        figures["cpu_s"] = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                figures["peak_mb"] = int(line.split()[1]) / 1024
    except (OSError, ValueError, IndexError):
        pass
    return figures


def main():
    here = Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", default=str(here.parent / "build" / "release" / "lagwell-cli"))
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--mbit", type=float, default=50)
    parser.add_argument("--delay", type=int, default=1000)
    parser.add_argument("--pool", type=int, default=0, help="default: sized for the rate and delay")
    args = parser.parse_args()

    rate = args.mbit * 1e6 / (CHUNK * 8)  # SRT data packets per second
    count = int(rate * args.seconds)
    # Data one way for the delay, with a quarter second of room; the
    # acknowledgements the other way are a few hundred a second.
    pool = args.pool or int(math.ceil((rate + 300) * (args.delay / 1000 + 0.25) * 1.2)) + 500
    # SRT must wait longer than the round trip (twice the delay) before it
    # gives a packet up, and hold that much in its buffers.
    latency = 2 * args.delay + 1000
    buffers = int(args.mbit * 1e6 / 8 * (latency / 1000 + 2 * args.delay / 1000 + 1))
    flow = int(buffers / 1456) + 1000
    # The handshake takes two round trips through the relay.
    connect_ms = 4 * 2 * args.delay + 3000
    query = f"latency={latency}&rcvbuf={buffers}&sndbuf={buffers}&fc={flow}&conntimeo={connect_ms}"

    work = Path(tempfile.mkdtemp(prefix="lagwell-srt-long-"))
    local, remote = free_udp_port(), free_udp_port()
    env = dict(os.environ, XDG_CONFIG_HOME=str(work / "config"))
    srt = SRT_LIVE_TRANSMIT + ["-s:1000", "-f", "-pf:json"]
    procs = Processes()

    print(f"{args.mbit} Mbit/s ({rate:.0f} packets/s of {CHUNK} B) for {args.seconds:.0f} s, delay {args.delay} ms, "
          f"pool {pool}, SRT latency {latency} ms; files in {work}", flush=True)
    ok = False
    try:
        receiver = procs.spawn(srt + [f"-statsout:{work}/rcv.json", f"srt://127.0.0.1:{remote}?mode=listener&{query}",
                                      "file://con"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        checker = Checker(receiver.stdout, count)
        checker.start()
        lagwell = procs.spawn([args.cli, "--local", f"127.0.0.1:{local}", "--remote", f"127.0.0.1:{remote}",
                               "--delay", str(args.delay), "--drop", "0", "--pool", str(pool), "--json",
                               "--section", "srt-long-run"],
                              stdout=open(work / "reports.jsonl", "w"), stderr=open(work / "stderr.txt", "w"), env=env)
        time.sleep(0.5)
        sender = procs.spawn(srt + [f"-statsout:{work}/snd.json", "file://con",
                                    f"srt://127.0.0.1:{local}?mode=caller&{query}"],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=open(work / "sender.txt", "w"))
        interval = 1 / rate

        def ended():
            return lagwell.poll() is not None

        # Filler until the listener writes (what SRT reads before the
        # connection stands is lost), the payload, then filler for as long as
        # the last packets and their retransmissions need. All of it stops
        # should lagwell-cli end.
        paced(sender.stdin, (FILLER for _ in range(int(10 * rate))), interval,
              stop=lambda: checker.bytes_in > 0 or ended())
        started = time.monotonic()
        behind = paced(sender.stdin, (chunk(i) for i in range(count)), interval, stop=ended)
        sent_in = time.monotonic() - started
        paced(sender.stdin, (FILLER for _ in range(int((latency / 1000 + 2 * args.delay / 1000 + 1) * rate))),
              interval, stop=ended)
        time.sleep(0.5)
        during = proc_figures(lagwell.pid)

        lagwell.send_signal(signal.SIGINT)
        status = lagwell.wait(timeout=10)
        sender.stdin.close()
        receiver.send_signal(signal.SIGINT)
        receiver.wait(timeout=10)
        checker.join(timeout=10)

        reports = [json.loads(line) for line in (work / "reports.jsonl").read_text().splitlines() if line.strip()]
        final = reports[-1] if reports else {}
        highest = max((r["fifo"]["local_to_remote"] + r["fifo"]["remote_to_local"] for r in reports), default=0)
        print(f"payload sent in {sent_in:.1f} s (the pacer fell behind by at most {behind * 1000:.0f} ms)")
        print(f"lagwell-cli: exit status {status}, CPU {during.get('cpu_s', 0):.1f} s, "
              f"peak memory {during.get('peak_mb', 0):.1f} MB, most packets queued {highest} of {pool}")
        if final:
            print(f"lagwell-cli totals: {json.dumps(final['total'])}")
        print(f"the listener delivered {checker.good} of {count} chunks whole and in order"
              + (f"; first fault: {checker.first_fault}" if checker.first_fault else ""))
        rcv = last_stats(work / "rcv.json")
        if rcv:
            got = rcv.get("recv", {})
            print(f"SRT listener: {got.get('packetsLost', '?')} packets lost and recovered, "
                  f"{got.get('packetsDropped', '?')} dropped as too late")
        stderr = (work / "stderr.txt").read_text().strip().splitlines()
        errors = [line for line in stderr if "ERROR" in line or "STOP" in line]
        if errors:
            print("lagwell-cli said: " + " | ".join(errors))
        ok = status == 0 and checker.good == count and not errors
    finally:
        procs.end_all()
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
