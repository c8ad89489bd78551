#!/usr/bin/env python3
"""A real SRT sender and receiver on 127.0.0.1 with lagwell-cli between them.

The sender (caller) talks to lagwell-cli's local port; lagwell-cli relays to
the receiver (listener). A known payload is paced in at a few Mbit/s and the
receiver's output must equal it, byte for byte. With impairment, SRT's own
counters must agree with what the relay was set to and counted.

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
from srt_stream import CHUNK, FILLER, SRT_LIVE_TRANSMIT, Processes, last_stats, paced  # noqa: E402
from udp_peers import free_udp_port  # noqa: E402

CASE_LIMIT_S = 30


def drops_expected(datagrams, per_1000):
    """Datagrams the drop map discards among the first ones read, for the
    counts the cases use: one burst placed mid-cycle (10 -> slots 493..502)."""
    assert per_1000 == 10
    full, rest = divmod(datagrams, 1000)
    return full * 10 + min(max(rest - 493, 0), 10)


class Case:
    def __init__(self, cli, name, delay, drop, seconds, mbit, latency):
        self.cli, self.name = cli, name
        self.delay, self.drop, self.seconds, self.mbit, self.latency = delay, drop, seconds, mbit, latency
        self.dir = Path(tempfile.mkdtemp(prefix=f"lagwell-e2e-{name}-"))
        self.procs = Processes()
        self.checks = Checks()
        self.check = self.checks.check

    def run(self):
        started = time.monotonic()
        try:
            return self._run(started)
        finally:
            self.procs.end_all()
            print(f"  ({time.monotonic() - started:.1f} s)")

    def _run(self, started):
        local, remote = free_udp_port(), free_udp_port()
        packets = int(self.mbit * 1e6 / 8 / CHUNK * self.seconds)
        payload = os.urandom(CHUNK * packets)
        (self.dir / "in.bin").write_bytes(payload)
        env = dict(os.environ, XDG_CONFIG_HOME=str(self.dir / "config"))
        srt = SRT_LIVE_TRANSMIT + ["-s:50", "-f", "-pf:json"]
        query = f"latency={self.latency}"

        out = open(self.dir / "out.bin", "wb")
        receiver = self.procs.spawn(srt + [f"-statsout:{self.dir}/rcv.json",
                                           f"srt://127.0.0.1:{remote}?mode=listener&{query}", "file://con"],
                                    stdout=out, stderr=subprocess.DEVNULL)
        reports = open(self.dir / "reports.jsonl", "w")
        boxes = open(self.dir / "boxes.txt", "w")
        lagwell = self.procs.spawn([self.cli, "--local", f"127.0.0.1:{local}", "--remote", f"127.0.0.1:{remote}",
                                    "--delay", str(self.delay), "--drop", str(self.drop), "--json",
                                    "--section", f"e2e-{self.name}"],
                                   stdout=reports, stderr=boxes, env=env)
        time.sleep(0.5)
        sender = self.procs.spawn(srt + [f"-statsout:{self.dir}/snd.json", "file://con",
                                         f"srt://127.0.0.1:{local}?mode=caller&{query}"],
                                  stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        # Paced input: what SRT reads before the connection stands is lost.
        # So filler goes first, until the receiver has written some; then the
        # payload; then filler again for as long as the last retransmissions
        # need (the sender also holds back the tail of its input until more
        # comes). Last, a quiet moment lets the relay's queues drain.
        interval = CHUNK * 8 / (self.mbit * 1e6)
        out_path = self.dir / "out.bin"
        preamble_limit = int(5 / interval)
        paced(sender.stdin, (FILLER for _ in range(preamble_limit)), interval,
              stop=lambda: out_path.stat().st_size > 0)
        paced(sender.stdin, (payload[i * CHUNK:(i + 1) * CHUNK] for i in range(packets)), interval)
        paced(sender.stdin, (FILLER for _ in range(int((self.latency / 1000 + 1.5) / interval))), interval)
        time.sleep(0.5)
        self.check(time.monotonic() - started < CASE_LIMIT_S, "within the time limit")

        # The relay stops first, while both peers are still up (a peer that
        # is gone would make the relay stop on its own with an error).
        lagwell.send_signal(signal.SIGINT)
        status = lagwell.wait(timeout=10)
        reports.close()
        boxes.close()
        receiver.send_signal(signal.SIGINT)
        receiver.wait(timeout=5)
        out.close()
        snd_stats = last_stats(self.dir / "snd.json")

        received = (self.dir / "out.bin").read_bytes()
        at = received.find(payload)
        self.check(at >= 0 and at % CHUNK == 0 and
                   received.count(0xFF) == len(received) - len(payload) + payload.count(0xFF),
                   f"{len(payload)} bytes arrive intact and in order between filler (received {len(received)})")
        self.check(status == 0, f"lagwell-cli ends with status 0 on SIGINT (got {status})")
        box_lines = (self.dir / "boxes.txt").read_text().splitlines()
        self.check(any(line.endswith(": Local to Remote LOOP started !!!") for line in box_lines),
                   "the capture box is one line on standard error")

        lines = (self.dir / "reports.jsonl").read_text().splitlines()
        try:
            docs = [json.loads(line) for line in lines]
        except json.JSONDecodeError as e:
            self.check(False, f"every report is JSON ({e})")
            return False
        self.check(len(docs) >= self.seconds, f"a report a second ({len(docs)} reports)")
        if not docs:
            return False
        final = docs[-1]
        total = final["total"]
        for d in ("l2r", "r2l"):
            for k in ("rd_packs", "rd_bytes", "wr_packs", "wr_bytes"):
                summed = sum(doc["last"][d][k] for doc in docs)
                self.check(summed == total[d][k], f"Last {d} {k} adds up to Total ({summed} vs {total[d][k]})")
        self.check(final["delay"] == self.delay and final["drop"] == self.drop, "the settings in force are reported")
        self.check(final["fifo"]["free"] == 1000, "every packet back in the pool after STOP")

        l2r, r2l = total["l2r"], total["r2l"]
        # The client's first datagram is read by the capture, before the
        # counters start: written, never counted as read.
        dropped_l2r = l2r["rd_packs"] + 1 - l2r["wr_packs"]
        dropped_r2l = r2l["rd_packs"] - r2l["wr_packs"]
        # STOP discards what is still queued: with idle peers that is at most
        # a few keep-alives and acknowledgements of the last delay interval.
        for name, dropped, read in (("client-to-remote", dropped_l2r, l2r["rd_packs"]),
                                    ("remote-to-client", dropped_r2l, r2l["rd_packs"])):
            expected = drops_expected(read, self.drop) if self.drop else 0
            self.check(expected <= dropped <= expected + 3,
                       f"{name} drops follow the pattern ({dropped} of {read}, pattern {expected})")

        rcv_stats = last_stats(self.dir / "rcv.json")
        self.check(snd_stats is not None and rcv_stats is not None, "both peers wrote statistics")
        if snd_stats and rcv_stats:
            sent, got = snd_stats["send"], rcv_stats["recv"]
            self.check(l2r["rd_packs"] >= sent["packets"],
                       f"the relay read every data packet the sender sent ({l2r['rd_packs']} >= {sent['packets']})")
            self.check(l2r["wr_bytes"] >= len(payload), "the relay wrote at least the payload towards the receiver")
            lost = got["packetsLost"]
            if self.drop:
                self.check(0 < lost <= dropped_l2r,
                           f"the receiver's loss count is within what the relay dropped (0 < {lost} <= {dropped_l2r})")
                self.check(sent["packetsRetransmitted"] >= lost,
                           f"the sender retransmitted what was lost ({sent['packetsRetransmitted']} >= {lost})")
            else:
                self.check(lost == 0, f"the receiver lost nothing ({lost})")
            rtt = snd_stats["link"]["rtt"]
            low, high = 2 * self.delay, 2 * self.delay + 60
            self.check(low - 5 <= rtt <= high, f"SRT's RTT {rtt:.1f} ms is twice the delay ({low}..{high} ms)")
            self.check_srt_view(final["srt"], sent, got, rtt)
        return not self.checks.failures

    def check_srt_view(self, srt, sent, got, rtt):
        """What Lagwell read of SRT's headers, against the peers' own
        statistics: the sender's direction is l2r, the receiver's r2l."""
        if not self.check(srt is not None, "the SRT view is engaged for an SRT conversation"):
            return
        data, acks = srt["l2r"], srt["r2l"]
        print(f"    lagwell: retransmitted {data['retransmitted']}, dropped {data['dropped']} "
              f"(again {data['dropped_again']}, control {data['dropped_control']}), recovered {data['recovered']}, "
              f"given up {data['given_up']}, pending {data['pending']}, recovery {data['recovery_ms']}, "
              f"NAKs {acks['nak']} listing {acks['nak_lost']}, RTT {acks['rtt_ms']} ms")
        print(f"    peers:   retransmitted {sent['packetsRetransmitted']}, receiver lost {got['packetsLost']}, "
              f"sender RTT {rtt} ms")
        self.check(data["retransmitted"] == sent["packetsRetransmitted"],
                   f"retransmissions seen equal the sender's ({data['retransmitted']} vs "
                   f"{sent['packetsRetransmitted']})")
        self.check(acks["rtt_ms"] is not None and abs(acks["rtt_ms"] - rtt) <= 10,
                   f"the RTT read from the ACKs is the sender's within 10 ms ({acks['rtt_ms']} vs {rtt})")
        if not self.drop:
            self.check(data["dropped"] == 0 and acks["nak"] == 0, "no drop, no loss report")
            return
        self.check(data["dropped"] == got["packetsLost"],
                   f"the data packets dropped are the receiver's losses ({data['dropped']} vs {got['packetsLost']})")
        self.check(data["recovered"] == data["dropped"] and data["given_up"] == 0 and data["pending"] == 0,
                   f"every drop is recovered ({data['recovered']} of {data['dropped']})")
        self.check(acks["nak"] > 0 and acks["nak_lost"] >= data["dropped"],
                   f"the receiver's NAKs list the losses ({acks['nak']} NAKs, {acks['nak_lost']} numbers)")
        # From the drop to the copy's departure: the loss report's way back,
        # the copy's way there and its own delay.
        p50 = (data["recovery_ms"] or {}).get("p50")
        self.check(p50 is not None and 3 * self.delay <= p50 <= 3 * self.delay + 100,
                   f"recovery p50 {p50} ms is three times the delay ({3 * self.delay}..{3 * self.delay + 100} ms)")
        self.check(data["latency_ms"] == self.latency and acks["latency_ms"] == self.latency,
                   f"the latency agreed in the handshake is read ({data['latency_ms']}, {acks['latency_ms']})")


def main():
    cli = os.path.abspath(sys.argv[1])
    cases = [
        Case(cli, "clean", delay=0, drop=0, seconds=4, mbit=3, latency=200),
        Case(cli, "impaired", delay=50, drop=10, seconds=6, mbit=4, latency=800),
    ]
    failed = 0
    for case in cases:
        print(f"case {case.name}: delay {case.delay} ms, drop {case.drop}/1000, {case.mbit} Mbit/s, "
              f"SRT latency {case.latency} ms")
        if not case.run():
            failed += 1
            print(f"  files kept in {case.dir}")
    passed = len(cases) - failed
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
