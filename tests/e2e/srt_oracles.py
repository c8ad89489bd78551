#!/usr/bin/env python3
"""The SRT view in the hard cases, against the peers' own statistics.

Real SRT peers on 127.0.0.1 with lagwell-cli between them: srt-live-transmit
as the receiver (listener) and as the sender (caller), or, where a figure
srt-live-transmit does not print is needed, a caller made with the SRT
library itself (srt_library.py). Each case streams a known payload, stops
Lagwell's impairment when the payload has gone (drop 0, rate 0 on
--control) and lets the last retransmissions settle, so the figures of
both sides are final, then compares:

- too small a latency (120 ms against 100 ms each way): the copies leave
  too late, and recovered late with given up are the receiver's too-late
  drops;
- SRT's packet filter (FEC): the filter's packets are counted apart, and
  the drops the receiver rebuilt from them are rebuilt;
- a congested bottleneck: each packet is one drop at most, and the drops
  never delivered are the packets missing from the receiver's output;
- loss reports dropped on the way back: the NAKs Lagwell passed on are the
  ones the sender received.

Every case is bounded in time, uses ports picked free at its start, and ends
every process it started by its id.
"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import Checks  # noqa: E402
from srt_library import LibrarySender  # noqa: E402
from srt_stream import CHUNK, FILLER, SRT_LIVE_TRANSMIT, Processes, last_stats, paced  # noqa: E402
from udp_peers import free_udp_port  # noqa: E402

CASE_LIMIT_S = 30
SETTLE_S = 2.5  # after the payload, beyond the latency: the last drops' cycle and their ends


def within(value, expected, share):
    """value is expected within share of it (and both zero when it is)."""
    return abs(value - expected) <= share * expected


class Run:
    """One stream through lagwell-cli; after go(), the last report's "srt",
    the peers' statistics and what the receiver's output lacks."""

    def __init__(self, cli, name, lagwell, query, mbit, seconds, latency, library_sender=False):
        self.cli, self.name, self.lagwell, self.query = cli, name, lagwell, query
        self.mbit, self.seconds, self.latency, self.library_sender = mbit, seconds, latency, library_sender
        self.dir = Path(tempfile.mkdtemp(prefix=f"lagwell-e2e-{name}-"))
        self.procs = Processes()
        self.sender_naks = None

    def go(self):
        try:
            self._go()
        finally:
            self.procs.end_all()

    def _go(self):
        local, remote = free_udp_port(), free_udp_port()
        self.packets = int(self.mbit * 1e6 / 8 / CHUNK * self.seconds)
        payload = os.urandom(CHUNK * self.packets)
        env = dict(os.environ, XDG_CONFIG_HOME=str(self.dir / "config"))
        live = SRT_LIVE_TRANSMIT + ["-s:10", "-f", "-pf:json"]
        query = f"latency={self.latency}" + (f"&{self.query}" if self.query else "")
        out_path = self.dir / "out.bin"
        with open(out_path, "wb") as out:
            receiver = self.procs.spawn(live + [f"-statsout:{self.dir}/rcv.json",
                                                f"srt://127.0.0.1:{remote}?mode=listener&{query}", "file://con"],
                                        stdout=out, stderr=subprocess.DEVNULL)
        reports = open(self.dir / "reports.jsonl", "w")
        lagwell = self.procs.spawn([self.cli, "--local", f"127.0.0.1:{local}", "--remote", f"127.0.0.1:{remote}",
                                    "--json", "--control", "--section", f"e2e-{self.name}"] + self.lagwell,
                                   stdin=subprocess.PIPE, stdout=reports, stderr=subprocess.DEVNULL, env=env)
        time.sleep(0.5)
        interval = CHUNK * 8 / (self.mbit * 1e6)
        library = None
        if self.library_sender:
            library = LibrarySender(local, self.latency)
            stream = library
        else:
            sender = self.procs.spawn(live + [f"-statsout:{self.dir}/snd.json", "file://con",
                                              f"srt://127.0.0.1:{local}?mode=caller&{query}"],
                                      stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            stream = sender.stdin
            # What srt-live-transmit reads before the connection stands is lost.
            paced(stream, (FILLER for _ in range(int(5 / interval))), interval,
                  stop=lambda: out_path.stat().st_size > 0)
        try:
            paced(stream, (payload[i * CHUNK:(i + 1) * CHUNK] for i in range(self.packets)), interval)
            lagwell.stdin.write(b"drop 0\nrate 0\n")
            lagwell.stdin.flush()
            paced(stream, (FILLER for _ in range(int((self.latency / 1000 + SETTLE_S) / interval))), interval)
            time.sleep(0.5)
            if library:
                self.sender_naks = library.received_naks()
            # The relay stops first, while both peers are still up.
            lagwell.send_signal(signal.SIGINT)
            lagwell.wait(timeout=10)
        finally:
            if library:
                library.close()
        reports.close()
        receiver.send_signal(signal.SIGINT)
        receiver.wait(timeout=5)

        received = out_path.read_bytes()
        chunks = {received[i:i + CHUNK] for i in range(0, len(received) - CHUNK + 1, CHUNK)}
        self.missing = sum(1 for i in range(self.packets) if payload[i * CHUNK:(i + 1) * CHUNK] not in chunks)
        lines = (self.dir / "reports.jsonl").read_text().splitlines()
        self.srt = json.loads(lines[-1])["srt"] if lines else None
        self.snd = last_stats(self.dir / "snd.json")
        self.rcv = last_stats(self.dir / "rcv.json")


def late(check, run):
    data, rcv = run.srt["l2r"], run.rcv["recv"]
    too_late = rcv["packetsDropped"]
    lost_late = data["recovered_late"] + data["given_up"]
    print(f"    lagwell: dropped {data['dropped']}, recovered {data['recovered']}, late {data['recovered_late']}, "
          f"given up {data['given_up']}, late recovery {data['recovery_late_ms']}, latency {data['latency_ms']} ms")
    print(f"    receiver: lost {rcv['packetsLost']}, dropped as too late {too_late}, missing from output {run.missing}")
    check(data["latency_ms"] == run.latency and run.srt["r2l"]["latency_ms"] == run.latency,
          f"the latency agreed in the handshake is read ({data['latency_ms']} ms)")
    check(too_late > 0 and within(lost_late, too_late, 0.02),
          f"recovered late and given up are the receiver's too-late drops within 2% ({lost_late} vs {too_late})")
    check(data["dropped"] == rcv["packetsLost"], f"dropped is the receiver's loss ({data['dropped']})")


def fec(check, run):
    data, rcv, snd = run.srt["l2r"], run.rcv["recv"], run.snd["send"]
    print(f"    lagwell: filter {data['filter']} (dropped {data['filter_dropped']}), data {data['data']}, "
          f"dropped {data['dropped']}, recovered {data['recovered']}, rebuilt {data['rebuilt']}, "
          f"given up {data['given_up']}")
    print(f"    peers: sender's filter packets {snd['packetsFilterExtra']}, receiver lost {rcv['packetsLost']}, "
          f"rebuilt {rcv['packetsFilterSupply']}, dropped {rcv['packetsDropped']}")
    check(data["filter"] > 0 and within(data["filter"], snd["packetsFilterExtra"], 0.02),
          f"the filter's packets are counted apart ({data['filter']} vs {snd['packetsFilterExtra']})")
    check(data["dropped"] == rcv["packetsLost"], f"dropped is the receiver's loss ({data['dropped']})")
    check(rcv["packetsFilterSupply"] > 0 and within(data["rebuilt"], rcv["packetsFilterSupply"], 0.05),
          f"rebuilt is the receiver's filter supply within 5% ({data['rebuilt']} vs {rcv['packetsFilterSupply']})")
    check(data["given_up"] == rcv["packetsDropped"],
          f"given up is the receiver's drops ({data['given_up']} vs {rcv['packetsDropped']})")


def congested(check, run):
    data, rcv = run.srt["l2r"], run.rcv["recv"]
    never = data["given_up"] + data["recovered_late"]
    print(f"    lagwell: dropped {data['dropped']} (again {data['dropped_again']}), recovered {data['recovered']}, "
          f"late {data['recovered_late']}, given up {data['given_up']}")
    print(f"    receiver: lost {rcv['packetsLost']}, dropped {rcv['packetsDropped']}, missing from output {run.missing}")
    check(data["dropped_again"] > 0 and within(data["dropped"], rcv["packetsLost"], 0.01),
          f"dropped is the receiver's loss within 1% ({data['dropped']} vs {rcv['packetsLost']})")
    check(run.missing > 0 and within(never, run.missing, 0.02),
          f"given up and recovered late are the packets missing from the output within 2% ({never} vs {run.missing})")


def naks_back(check, run):
    back = run.srt["r2l"]
    delivered = back["nak"] - back["control_dropped"]["nak"]
    print(f"    lagwell: NAKs {back['nak']} (dropped {back['control_dropped']['nak']}) listing {back['nak_lost']} "
          f"lost, {back['nak_lost_delivered']} delivered; control dropped {back['control_dropped']}")
    print(f"    sender: NAKs received {run.sender_naks}")
    check(back["control_dropped"]["nak"] > 0, "loss reports were dropped on the way back")
    check(delivered == run.sender_naks, f"the NAKs passed on are the sender's received NAKs ({delivered})")
    check(back["nak_lost_delivered"] < back["nak_lost"], "the losses delivered are fewer than those listed")


def main():
    cli = os.path.abspath(sys.argv[1])
    cases = [
        (Run(cli, "late", ["--delay", "100", "--drop", "10"], "", 6, 6, 120), late),
        (Run(cli, "fec", ["--delay", "20", "--drop", "30"],
             "packetfilter=fec,cols:10,rows:5,layout:staircase,arq:onreq", 6, 6, 400), fec),
        (Run(cli, "congested", ["--delay", "20", "--rate", "8000"], "", 10, 5, 400), congested),
        (Run(cli, "naks-back", ["--delay", "50", "--drop", "100"], "", 6, 8, 400, library_sender=True), naks_back),
    ]
    failed = 0
    for run, compare in cases:
        print(f"case {run.name}: lagwell {' '.join(run.lagwell)}, {run.mbit} Mbit/s for {run.seconds} s, "
              f"SRT latency {run.latency} ms {run.query}")
        checks = Checks()
        started = time.monotonic()
        try:
            run.go()
            if checks.check(run.srt is not None, "the SRT view is engaged") and (run.rcv or not run.library_sender):
                compare(checks.check, run)
        except Exception as e:  # a peer that failed to start or to connect
            checks.check(False, f"the run went through ({e!r})")
        checks.check(time.monotonic() - started < CASE_LIMIT_S, "within the time limit")
        print(f"  ({time.monotonic() - started:.1f} s)")
        if checks.failures:
            failed += 1
            print(f"  files kept in {run.dir}")
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
