#!/usr/bin/env python3
"""Real SRT peers through lagwell-cli on a link that loses at random or goes
dark, as a real network does.

random loss: --loss 2 each way at SRT latency 800: the payload arrives
whole, every datagram the relay read is written or counted as a loss, and
the SRT view sees each data packet lost recovered.

bursty loss: --loss-gemodel 1,25 the way out: recovered in full too.

reordering: --reorder 25 --reorder-ms 10, without and with SRT's reorder
tolerance (lossmaxttl) on the peers: without it the receiver asks again for
each datagram overtaken and the sender retransmits it; with it the receiver
waits for it, and the retransmissions all but vanish.

outage: a --schedule step "outage 2000" in the middle of the stream: every
datagram of those two seconds is dropped and counted apart, the stream
resumes after it and the receiver reports the gap as lost packets.

long outage: one longer than the peers' idle timeout (peeridletimeo, 5 s)
ends the SRT connection, as it should: the peers give up, and the relay
stops on the silence that follows, status 4.

Each case is bounded in time, uses ports picked free at its start, and ends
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
from srt_stream import CHUNK, FILLER, SRT_LIVE_TRANSMIT, Processes, last_stats, paced  # noqa: E402
from udp_peers import free_udp_port  # noqa: E402

MBIT = 2
LATENCY_MS = 800
CASE_LIMIT_S = 30


class Stream:
    """srt-live-transmit sender and receiver with lagwell-cli between them,
    given flags; the reports, the peers' statistics and the bytes received
    are read after the relay stops."""

    def __init__(self, cli, name, flags, schedule=None, srt_options=""):
        self.dir = Path(tempfile.mkdtemp(prefix=f"lagwell-e2e-{name}-"))
        self.cli, self.flags, self.schedule, self.srt_options = cli, flags, schedule, srt_options
        self.procs = Processes()

    def run(self, seconds):
        try:
            return self._run(seconds)
        finally:
            self.procs.end_all()

    def _run(self, seconds):
        local, remote = free_udp_port(), free_udp_port()
        packets = int(MBIT * 1e6 / 8 / CHUNK * seconds)
        self.payload = os.urandom(CHUNK * packets)
        env = dict(os.environ, XDG_CONFIG_HOME=str(self.dir / "config"))
        srt = SRT_LIVE_TRANSMIT + ["-s:50", "-f", "-pf:json"]
        query = f"latency={LATENCY_MS}{self.srt_options}"
        out = open(self.dir / "out.bin", "wb")
        receiver = self.procs.spawn(srt + [f"-statsout:{self.dir}/rcv.json",
                                           f"srt://127.0.0.1:{remote}?mode=listener&{query}", "file://con"],
                                    stdout=out, stderr=subprocess.DEVNULL)
        extra = []
        if self.schedule:
            (self.dir / "schedule.txt").write_text(self.schedule)
            extra = ["--schedule", str(self.dir / "schedule.txt")]
        reports = open(self.dir / "reports.jsonl", "w")
        lagwell = self.procs.spawn([self.cli, "--local", f"127.0.0.1:{local}", "--remote", f"127.0.0.1:{remote}",
                                    "--delay", "20", "--json", "--section", "e2e-network"] + self.flags + extra,
                                   stdout=reports, stderr=subprocess.DEVNULL, env=env)
        time.sleep(0.5)
        sender = self.procs.spawn(srt + [f"-statsout:{self.dir}/snd.json", "file://con",
                                         f"srt://127.0.0.1:{local}?mode=caller&{query}"],
                                  stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        interval = CHUNK * 8 / (MBIT * 1e6)
        out_path = self.dir / "out.bin"
        paced(sender.stdin, (FILLER for _ in range(int(5 / interval))), interval,
              stop=lambda: out_path.stat().st_size > 0)
        paced(sender.stdin, (self.payload[i * CHUNK:(i + 1) * CHUNK] for i in range(packets)), interval)
        paced(sender.stdin, (FILLER for _ in range(int((LATENCY_MS / 1000 + 1.5) / interval))), interval)
        time.sleep(0.5)
        lagwell.send_signal(signal.SIGINT)
        self.status = lagwell.wait(timeout=10)
        reports.close()
        receiver.send_signal(signal.SIGINT)
        receiver.wait(timeout=5)
        out.close()
        self.received = out_path.read_bytes()
        self.reports = [json.loads(line) for line in (self.dir / "reports.jsonl").read_text().splitlines()]
        self.sent = (last_stats(self.dir / "snd.json") or {}).get("send")
        self.got = (last_stats(self.dir / "rcv.json") or {}).get("recv")


def random_loss(cli, checks, flags=("--loss", "2"), key="loss", value=2):
    check = checks.check
    stream = Stream(cli, "loss", list(flags))
    started = time.monotonic()
    stream.run(seconds=6)
    check(time.monotonic() - started < CASE_LIMIT_S, "within the time limit")
    check(stream.status == 0, f"lagwell-cli ends with status 0 ({stream.status})")
    at = stream.received.find(stream.payload)
    check(at >= 0 and at % CHUNK == 0, f"{len(stream.payload)} bytes arrive whole and in order at latency 800")
    if not stream.reports:
        return check(False, "reports were written")
    final = stream.reports[-1]
    check(final[key] == value, f"the loss in force is reported ({final[key]})")
    for way, first in (("l2r", 1), ("r2l", 0)):
        t = final["total"][way]
        read = t["rd_packs"] + first  # the client's first datagram is read by the capture
        share = t["loss_drops"] / max(t["rd_packs"], 1)
        if key == "loss" or way == "l2r":
            check(0.01 <= share <= 0.06, f"{way}: {t['loss_drops']} of {t['rd_packs']} lost")
        queued = read - t["wr_packs"] - t["loss_drops"]
        check(0 <= queued <= 3, f"{way}: read = written + lost + the few queued at STOP ({queued})")
        summed = sum(r["last"][way]["loss_drops"] for r in stream.reports)
        check(summed == t["loss_drops"], f"{way}: the last reports' loss drops add up to the total")
    if stream.got and stream.sent:
        lost = stream.got["packetsLost"]
        print(f"    peers: receiver lost {lost}, sender retransmitted {stream.sent['packetsRetransmitted']}, "
              f"receiver dropped {stream.got['packetsDropped']}")
        check(lost > 0 and stream.got["packetsDropped"] == 0,
              f"the receiver saw losses ({lost}) and gave none up")
    srt = final["srt"]
    if check(srt is not None, "the SRT view is engaged"):
        data = srt["l2r"]
        check(data["dropped"] > 0 and data["recovered"] == data["dropped"] and data["given_up"] == 0,
              f"every data packet lost is recovered ({data['recovered']} of {data['dropped']})")


def bursty_loss(cli, checks):
    random_loss(cli, checks, ("--loss-gemodel", "1,25/none"), "loss_gemodel", "1,25")


def reordering(cli, checks):
    check = checks.check
    retransmitted = {}
    for ttl in ("", "&lossmaxttl=40"):
        stream = Stream(cli, "reorder", ["--reorder", "25", "--reorder-ms", "10"], srt_options=ttl)
        stream.run(seconds=4)
        final = stream.reports[-1] if stream.reports else {"total": {"l2r": {"reordered": 0}}}
        reordered = final["total"]["l2r"]["reordered"]
        at = stream.received.find(stream.payload)
        check(at >= 0 and reordered > 100, f"{ttl or 'no lossmaxttl'}: the payload arrives whole, "
                                           f"{reordered} datagrams reordered")
        if stream.got and stream.sent:
            retransmitted[ttl] = stream.sent["packetsRetransmitted"]
            print(f"    peers: receiver lost {stream.got['packetsLost']}, belated {stream.got['packetsBelated']}, "
                  f"sender retransmitted {retransmitted[ttl]}")
    without, tolerant = retransmitted.get(""), retransmitted.get("&lossmaxttl=40")
    check(without is not None and tolerant is not None and without > 100 and tolerant * 5 < without,
          f"the reorder tolerance spares the retransmissions ({without} without, {tolerant} with)")


def outage(cli, checks):
    check = checks.check
    stream = Stream(cli, "outage", [], schedule="3 outage 2000\n")
    started = time.monotonic()
    stream.run(seconds=8)
    check(time.monotonic() - started < CASE_LIMIT_S, "within the time limit")
    check(stream.status == 0, f"lagwell-cli ends with status 0 ({stream.status})")
    if not stream.reports:
        return check(False, "reports were written")
    final = stream.reports[-1]
    l2r, r2l = final["total"]["l2r"], final["total"]["r2l"]
    expected = MBIT * 1e6 / 8 / CHUNK * 2  # two seconds of data
    check(0.9 * expected <= l2r["outage_drops"] <= 1.1 * expected + 20,
          f"two seconds of the stream dropped ({l2r['outage_drops']}, about {expected:.0f})")
    check(r2l["outage_drops"] > 0, f"the way back dark too ({r2l['outage_drops']} dropped)")
    check(l2r["loss_drops"] == 0 and l2r["queue_drops"] == 0, "counted apart from every other drop")
    times = [c["t"] for r in stream.reports for c in r["changes"] if c["command"] == "outage 2000"]
    check(len(times) == 1 and 3.0 <= times[0] < 3.1, f"the step applied at its time ({times})")
    # A report at t tells the second before it: 3.0..5.0 is in those of 4, 5
    # and, for its last moment, 6.
    dark = [r["t"] for r in stream.reports if r["last"]["l2r"]["outage_drops"] > 0]
    check(dark and dark[0] < 4.1 and dark[-1] < 6.1, f"the drops fall in the reports of those seconds ({dark})")
    check(stream.reports[-2]["last"]["l2r"]["wr_packs"] > 0, "the stream resumes after the outage")
    tail = stream.payload[-50 * CHUNK:]
    check(tail in stream.received, "the end of the payload arrives after the outage")
    if stream.got:
        print(f"    peers: receiver lost {stream.got['packetsLost']}, dropped {stream.got['packetsDropped']}")
        check(stream.got["packetsLost"] >= 0.8 * expected,
              f"the receiver reports the gap ({stream.got['packetsLost']} lost)")


def long_outage(cli, checks):
    check = checks.check
    folder = Path(tempfile.mkdtemp(prefix="lagwell-e2e-long-outage-"))
    (folder / "schedule.txt").write_text("2 outage 9000\n")
    procs = Processes()
    try:
        local, remote = free_udp_port(), free_udp_port()
        env = dict(os.environ, XDG_CONFIG_HOME=str(folder / "config"))
        srt = SRT_LIVE_TRANSMIT + ["-f"]
        procs.spawn(srt + [f"srt://127.0.0.1:{remote}?mode=listener&latency={LATENCY_MS}", "file://con"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        reports = open(folder / "reports.jsonl", "w")
        errors = open(folder / "stderr.txt", "w")
        lagwell = procs.spawn([cli, "--local", f"127.0.0.1:{local}", "--remote", f"127.0.0.1:{remote}", "--json",
                               "--schedule", str(folder / "schedule.txt"), "--section", "e2e-long-outage"],
                              stdout=reports, stderr=errors, env=env)
        time.sleep(0.5)
        sender = procs.spawn(srt + ["file://con", f"srt://127.0.0.1:{local}?mode=caller&latency={LATENCY_MS}"],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        interval = CHUNK * 8 / (MBIT * 1e6)
        try:
            paced(sender.stdin, (FILLER for _ in range(int(20 / interval))), interval,
                  stop=lambda: sender.poll() is not None)
        except BrokenPipeError:
            pass
        check(sender.poll() is not None, "the sender gave the connection up during the outage")
        status = lagwell.wait(timeout=15)
        reports.close()
        errors.close()
        check(status == 4, f"the relay stops on the silence, status 4 ({status})")
        told = (folder / "stderr.txt").read_text()
        check("during 3 seconds" in told and "No data from " in told, "and says why: no data from a peer")
        docs = [json.loads(line) for line in (folder / "reports.jsonl").read_text().splitlines()]
        dropped = docs[-1]["total"]["l2r"]["outage_drops"] if docs else 0
        check(dropped > 100, f"the outage dropped what the sender kept trying ({dropped})")
    finally:
        procs.end_all()


def main():
    cli = os.path.abspath(sys.argv[1])
    checks = Checks()
    for name, case in (("random loss 2 % each way, SRT latency 800", random_loss),
                       ("bursty loss 1,25 the way out, SRT latency 800", bursty_loss),
                       ("reordering 25 % by 10 ms, without and with lossmaxttl", reordering),
                       ("an outage of 2 s in the middle of the stream", outage),
                       ("an outage of 9 s, longer than the peers' idle timeout", long_outage)):
        print(f"case {name}")
        case(cli, checks)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
