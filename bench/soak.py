#!/usr/bin/env python3
"""A long SRT stream through lagwell-cli, to find what only time shows.

An SRT caller (srt-live-transmit) sends to lagwell-cli's local port and
lagwell-cli relays to an SRT listener, all on 127.0.0.1, for the given
minutes at the given rate, delay and drop. The stream is generated and
numbered, so every 1316-byte payload that comes out of the listener is
compared with the one that went in, in order. Every few seconds the relay's
resident memory, open descriptors and threads are read from /proc. The last
line is the verdict:

  PASS 1 min 5 Mbit/s delay 100 drop 10: sent 37499420 bytes, received 37499420
  (28495/28495 payloads whole and in order); RSS MB first/last/max 10.8/10.8/10.8;
  fds first/last 7/7; threads first/last 3/3; 14 samples

(one line; folded here). A FAIL line ends with what went wrong and keeps
the work folder (lagwell-cli's reports and standard error).

PASS needs every payload intact and in order, lagwell-cli alive to the end
and ending with status 0, and as many descriptors and threads at the end
as at the start.

  bench/soak.py                           10 minutes, 5 Mbit/s, delay 100, drop 10
  bench/soak.py --minutes 1 --mbit 8      shorter, faster

Every wait is bounded; a watchdog ends the processes this script started
(by their ids) should anything hang.
"""
import argparse
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tests" / "e2e"))
from srt_stream import CHUNK, FILLER, SRT_LIVE_TRANSMIT, Processes, paced  # noqa: E402
from udp_peers import free_udp_port  # noqa: E402


def parse_args():
    p = argparse.ArgumentParser(description="SRT soak through lagwell-cli on 127.0.0.1.")
    p.add_argument("--cli", default=str(REPO / "build/release/lagwell-cli"), help="lagwell-cli to run")
    p.add_argument("--minutes", type=float, default=10.0, help="length of the stream (default 10)")
    p.add_argument("--mbit", type=float, default=5.0, help="payload rate in Mbit/s (default 5)")
    p.add_argument("--delay", type=int, default=100, help="lagwell delay in ms (default 100)")
    p.add_argument("--drop", type=int, default=10, help="lagwell drops per 1000 (default 10)")
    p.add_argument("--latency", type=int, default=None,
                   help="SRT latency in ms (default: max(1000, 8 x delay), room for several retransmissions)")
    p.add_argument("--sample", type=float, default=5.0, help="seconds between /proc samples (default 5)")
    p.add_argument("--keep", action="store_true", help="keep the work folder (reports, standard error)")
    args = p.parse_args()
    if args.latency is None:
        args.latency = max(1000, 8 * args.delay)
    if args.minutes <= 0 or args.mbit <= 0 or args.sample <= 0:
        p.error("--minutes, --mbit and --sample must be above 0")
    return args


class Payloads:
    """Payload i: its number (8 bytes) and 1308 bytes of a fixed random block
    taken from an offset that moves with i. Never all 0xff, so never filler."""

    def __init__(self):
        self.block = random.Random(20240611).randbytes(CHUNK - 8 + 4096)

    def make(self, i):
        at = (i * 7919) % 4096
        return struct.pack(">Q", i) + self.block[at:at + CHUNK - 8]


class Checker(threading.Thread):
    """Reads the listener's output: filler, then payloads 0..count-1 in
    order, then filler. Counts what arrived; notes the first fault."""

    def __init__(self, stream, payloads, count):
        super().__init__(daemon=True)
        self.stream, self.payloads, self.count = stream, payloads, count
        self.next = 0  # the payload expected next
        self.in_order = 0  # payloads that came whole and in order, up to the first fault
        self.received_bytes = 0
        self.fault = None
        self.started = threading.Event()  # the first byte came out

    def run(self):
        pending = b""
        while True:
            data = os.read(self.stream.fileno(), 1 << 16)
            if not data:
                return
            self.started.set()
            pending += data
            whole = len(pending) - len(pending) % CHUNK
            for at in range(0, whole, CHUNK):
                self.take(pending[at:at + CHUNK])
            pending = pending[whole:]

    def take(self, chunk):
        if chunk == FILLER:
            if 0 < self.next < self.count and self.fault is None:
                self.fault = f"filler in place of payload {self.next}"
            return
        self.received_bytes += CHUNK
        if self.fault is None:
            if chunk == self.payloads.make(self.next):
                self.in_order += 1
            else:
                got = struct.unpack(">Q", chunk[:8])[0]
                self.fault = f"payload {self.next} expected, got " + (f"payload {got}" if got < self.count else "junk")
        self.next += 1


class Sampler(threading.Thread):
    """Every few seconds: RSS (kB), open descriptors and threads of a pid."""

    def __init__(self, pid, every, stop):
        super().__init__(daemon=True)
        self.pid, self.every, self.stop = pid, every, stop
        self.samples = []  # (rss_kb, fds, threads)

    def sample(self):
        try:
            status = Path(f"/proc/{self.pid}/status").read_text()
            fields = dict(line.split(":", 1) for line in status.splitlines() if ":" in line)
            rss = int(fields["VmRSS"].split()[0])
            threads = int(fields["Threads"])
            fds = len(os.listdir(f"/proc/{self.pid}/fd"))
        except (OSError, KeyError, ValueError):
            return  # the process has ended
        self.samples.append((rss, fds, threads))

    def run(self):
        while True:
            self.sample()
            if self.stop.wait(self.every):
                self.sample()
                return


def main():
    args = parse_args()
    if not os.access(args.cli, os.X_OK):
        print(f"soak: {args.cli} is not there; build it first "
              f"(cmake --preset release && cmake --build --preset release) or give --cli", file=sys.stderr)
        return 2
    if shutil.which("srt-live-transmit") is None:
        print("soak: srt-live-transmit is missing (apt-get install srt-tools)", file=sys.stderr)
        return 2
    work = Path(tempfile.mkdtemp(prefix="lagwell-soak-"))
    interval = CHUNK * 8 / (args.mbit * 1e6)
    count = int(args.minutes * 60 / interval)
    payloads = Payloads()
    # The whole run: the stream, a few seconds to connect, the latency and
    # the tail. Past it (and a margin), the watchdog ends everything.
    limit_s = args.minutes * 60 + args.latency / 1000 + 40
    print(f"soak: {args.minutes:g} min at {args.mbit:g} Mbit/s ({count} payloads), delay {args.delay} ms, "
          f"drop {args.drop}/1000, SRT latency {args.latency} ms; work folder {work}", flush=True)

    procs = Processes()
    hung = threading.Event()

    def watchdog():
        hung.set()
        procs.end_all()

    timer = threading.Timer(limit_s, watchdog)
    timer.daemon = True
    timer.start()
    local, remote = free_udp_port(), free_udp_port()
    query = f"latency={args.latency}"
    stop_sampling = threading.Event()
    checker = sampler = None
    status = None
    alive = False
    try:
        receiver = procs.spawn(SRT_LIVE_TRANSMIT + [f"srt://127.0.0.1:{remote}?mode=listener&{query}", "file://con"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        checker = Checker(receiver.stdout, payloads, count)
        checker.start()
        env = dict(os.environ, XDG_CONFIG_HOME=str(work / "config"))
        with open(work / "reports.jsonl", "w") as reports, open(work / "stderr.txt", "w") as errors:
            lagwell = procs.spawn([args.cli, "--local", f"127.0.0.1:{local}", "--remote", f"127.0.0.1:{remote}",
                                   "--delay", str(args.delay), "--drop", str(args.drop), "--json", "--section", "soak"],
                                  stdout=reports, stderr=errors, env=env)
        time.sleep(0.5)
        sender = procs.spawn(SRT_LIVE_TRANSMIT + ["file://con", f"srt://127.0.0.1:{local}?mode=caller&{query}"],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sampler = Sampler(lagwell.pid, args.sample, stop_sampling)

        # What SRT reads before the connection stands is lost: filler until
        # the listener writes (at most 10 s), then the payloads, then filler
        # for as long as the last retransmissions need. The watchdog stops it all.
        paced(sender.stdin, (FILLER for _ in range(int(10 / interval))), interval,
              stop=lambda: checker.started.is_set() or hung.is_set())
        if checker.started.is_set():
            sampler.start()
            paced(sender.stdin, (payloads.make(i) for i in range(count)), interval, stop=hung.is_set)
            paced(sender.stdin, (FILLER for _ in range(int((args.latency / 1000 + 2) / interval))), interval,
                  stop=hung.is_set)
            time.sleep(0.5)
        stop_sampling.set()
        if sampler.is_alive():
            sampler.join(timeout=5)
        alive = lagwell.poll() is None
        if alive:
            lagwell.send_signal(signal.SIGINT)
            status = lagwell.wait(timeout=10)
        sender.stdin.close()
        receiver.send_signal(signal.SIGINT)
        receiver.wait(timeout=5)
        checker.join(timeout=5)
    except (BrokenPipeError, subprocess.TimeoutExpired) as e:
        print(f"soak: {type(e).__name__}: {e}", file=sys.stderr)
        alive = False
    finally:
        timer.cancel()
        stop_sampling.set()
        procs.end_all()

    samples = sampler.samples if sampler else []
    in_order = checker.in_order if checker else 0
    received = checker.received_bytes if checker else 0
    faults = []
    if hung.is_set():
        faults.append(f"not done within {limit_s:.0f} s")
    if not checker or not checker.started.is_set():
        faults.append("nothing came out of the listener")
    elif checker.fault:
        faults.append(checker.fault)
    elif checker.next != count:
        faults.append(f"{checker.next} of {count} payloads arrived")
    if not alive:
        faults.append("lagwell-cli ended before the stream did")
    elif status != 0:
        faults.append(f"lagwell-cli status {status}")
    if len(samples) < 2:
        faults.append("fewer than two samples")
    else:
        if samples[-1][1] != samples[0][1]:
            faults.append("descriptors changed")
        if samples[-1][2] != samples[0][2]:
            faults.append("threads changed")
    if not args.keep and not faults:
        shutil.rmtree(work)

    def mb(kb):
        return f"{kb / 1024:.1f}"

    rss = [s[0] for s in samples] or [0]
    fds = [s[1] for s in samples] or [0]
    threads = [s[2] for s in samples] or [0]
    verdict = "FAIL" if faults else "PASS"
    print(f"{verdict} {args.minutes:g} min {args.mbit:g} Mbit/s delay {args.delay} drop {args.drop}: "
          f"sent {count * CHUNK} bytes, received {received} ({in_order}/{count} payloads whole and in order); RSS MB first/last/max {mb(rss[0])}/{mb(rss[-1])}/{mb(max(rss))}; "
          f"fds first/last {fds[0]}/{fds[-1]}; threads first/last {threads[0]}/{threads[-1]}; "
          f"{len(samples)} samples" + (f"; {'; '.join(faults)} (files in {work})" if faults else ""))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
