#!/usr/bin/env python3
"""The link's shape end to end: lagwell-cli between a client and an echo
endpoint on 127.0.0.1. A bottleneck offered twice its rate drops at its
queue and every datagram read is accounted for; the text report has its
eighth line only when the link has a shape; chosen slots drop exactly their
positions of each cycle of 1000, each way; and a section saved with the
link's values lists them and runs with them again.

Argument: lagwell-cli. Every run is ended by SIGINT to its own process,
every load loop is bounded in count and time, and everything goes to
127.0.0.1.
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from udp_peers import Echo, free_udp_port, wait_bound  # noqa: E402

CLI = os.path.abspath(sys.argv[1])
WORK = Path(tempfile.mkdtemp(prefix="lagwell-shape-"))
ENV = dict(os.environ, XDG_CONFIG_HOME=str(WORK / "config"))


def numbered(n, size=16):
    return n.to_bytes(4, "little") + b"\x5a" * (size - 4)


def number_of(data):
    return int.from_bytes(data[:4], "little")


class RecordingEcho(Echo):
    """The echo endpoint, keeping the number that heads each datagram it
    answers, in the order they came."""

    def __init__(self):
        self.numbers = []
        super().__init__()

    def loop(self):
        while self.running:
            try:
                data, peer = self.sock.recvfrom(2048)
            except socket.timeout:
                continue
            self.numbers.append(number_of(data))
            self.sock.sendto(data, peer)


class Relay:
    """lagwell-cli with the given flags, relaying a client socket of the
    test to an echo; ended by SIGINT."""

    def __init__(self, *flags, echo=None):
        self.echo = echo or Echo()
        self.port = free_udp_port()
        self.proc = subprocess.Popen(
            [CLI, "--local", f"127.0.0.1:{self.port}", "--remote", f"127.0.0.1:{self.echo.port}", *flags],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=ENV)
        self.client = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.client.setblocking(False)
        self.received = []
        if not wait_bound(self.port, self.proc):
            self.stop()
            raise AssertionError("lagwell-cli did not bind its port")

    def send(self, data):
        self.client.sendto(data, ("127.0.0.1", self.port))
        self.drain()

    def drain(self):
        """Takes what came back so far, so that the client's buffer never fills."""
        while True:
            try:
                self.received.append(self.client.recv(2048))
            except BlockingIOError:
                return

    def pause(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.drain()
            time.sleep(0.005)

    def paced(self, count, per_second, size=16, first=0):
        """Sends datagrams numbered first.. at an even pace; bounded by
        count, and by time at twice the pace's length."""
        start = time.monotonic()
        end = start + 2 * count / per_second + 1
        n = 0
        while n < count and time.monotonic() < end:
            if n < (time.monotonic() - start) * per_second:
                self.send(numbered(first + n, size))
                n += 1
            else:
                self.drain()
                time.sleep(0.0005)
        return n

    def stop(self):
        """SIGINT; the exit status, standard output and standard error."""
        self.proc.send_signal(signal.SIGINT)
        try:
            out, err = self.proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out, err = self.proc.communicate()
        self.drain()
        self.client.close()
        self.echo.close()
        return self.proc.returncode, out, err


def json_reports(out):
    return [json.loads(line) for line in out.splitlines()]


def cli(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True, env=ENV, timeout=20)


class LinkShape(unittest.TestCase):
    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)

    # 500 datagrams of 500 bytes a second, 2000 kbit/s, into a bottleneck of
    # 1000 kbit/s (4 ms each) with a queue of 50 ms, for 3 s.
    def test_the_bottleneck_drops_what_its_queue_cannot_hold(self):
        relay = Relay("--rate", "1000", "--queue", "50", "--delay", "0", "--json")
        started = time.monotonic()
        relay.send(numbered(0, 500))  # the capture
        sent = relay.paced(1500, 500, size=500, first=1)
        relay.pause(0.5)
        status, out, err = relay.stop()
        elapsed = time.monotonic() - started
        self.assertEqual(status, 0, err)
        reports = json_reports(out)
        last = reports[-1]
        self.assertEqual((last["rate"], last["queue"], last["jitter"]), (1000, 50, 0))
        l2r, r2l = last["total"]["l2r"], last["total"]["r2l"]
        self.assertEqual(l2r["rd_packs"], sent, "every datagram after the capture was read")
        self.assertGreater(l2r["queue_drops"], sent // 4, "about half are more than the rate takes")
        self.assertEqual(sum(r["last"]["l2r"]["queue_drops"] for r in reports), l2r["queue_drops"])
        # Read (and the capture, written but counted at no read) = written +
        # queue drops + still held; no drop map here.
        self.assertEqual(l2r["rd_packs"] + 1, l2r["wr_packs"] + l2r["queue_drops"] + last["fifo"]["local_to_remote"])
        self.assertEqual(r2l["rd_packs"], r2l["wr_packs"] + r2l["queue_drops"] + last["fifo"]["remote_to_local"])
        # 4 ms each, from the capture on: never more than the rate lets through.
        self.assertLessEqual(l2r["wr_packs"], elapsed * 250 + 1)
        self.assertGreater(l2r["wr_packs"], 3 * 250 // 2)
        self.assertEqual(l2r["wr_bytes"], l2r["wr_packs"] * 500)

    def test_the_eighth_line_tells_the_link_only_when_it_has_a_shape(self):
        cases = [
            ([], None),
            (["--seed", "7"], None),
            (["--jitter", "5"], "Link: jitter 5 ms, rate 0 kbit/s, queue 100 ms; queue drops L->R 0, R->L 0"),
            (["--rate", "2000", "--queue", "200"],
             "Link: jitter 0 ms, rate 2000 kbit/s, queue 200 ms; queue drops L->R 0, R->L 0"),
        ]
        for flags, link in cases:
            with self.subTest(flags=flags):
                relay = Relay("--delay", "0", *flags)
                relay.paced(30, 20)
                relay.pause(0.1)
                status, out, err = relay.stop()
                self.assertEqual(status, 0, err)
                reports = [r.splitlines() for r in out.split("\n\n") if r]
                self.assertGreaterEqual(len(reports), 2, out)
                for lines in reports:
                    self.assertTrue(lines[0].startswith("Drop "), lines)
                    self.assertEqual(lines[7:], [link] if link else [])

    # The capture is relayed without a slot of the cycle: the client's
    # datagrams 1..10 and 1001..1010 take slots 0..9. The echoes take the
    # slots of their own direction's cycle, in the order the echo sent them.
    def test_chosen_slots_drop_exactly_their_positions_each_way(self):
        echo = RecordingEcho()
        relay = Relay("--drop-slots", "0-9", "--delay", "0", "--json", echo=echo)
        relay.send(numbered(0))
        sent = relay.paced(2000, 1000, first=1)
        relay.pause(0.5)
        status, out, err = relay.stop()
        self.assertEqual(status, 0, err)
        self.assertEqual(sent, 2000)
        self.assertEqual(echo.numbers, [0] + [n for n in range(1, 2001) if (n - 1) % 1000 >= 10])
        echoed = echo.numbers
        self.assertEqual([number_of(d) for d in relay.received], [n for k, n in enumerate(echoed) if k % 1000 >= 10])
        last = json_reports(out)[-1]
        self.assertEqual((last["drop"], last["drop_slots"]), (10, list(range(10))))
        l2r, r2l = last["total"]["l2r"], last["total"]["r2l"]
        self.assertEqual((l2r["rd_packs"], l2r["wr_packs"]), (2000, 1981))
        self.assertEqual((r2l["rd_packs"], r2l["wr_packs"]), (1981, 1961))

    def test_a_section_saved_with_the_link_lists_it_and_runs_with_it(self):
        flags = ["--jitter", "30", "--seed", "9", "--rate", "2000", "--queue", "250", "--drop-slots", "3, 1-2"]
        saved = cli("--save", "--section", "shaped", "--local", "127.0.0.1:0", "--remote", "127.0.0.1:9", *flags,
                    "--duration", "0.1")
        self.assertEqual(saved.returncode, 0, saved.stderr)
        listed = cli("--list", "--json")
        self.assertEqual((listed.returncode, listed.stderr), (0, ""))
        section = json.loads(listed.stdout.splitlines()[0])
        # drop: the chosen slots' count, as the reports give it.
        values = {"jitter": 30, "seed": 9, "rate": 2000, "queue": 250, "drop_slots": [1, 2, 3], "drop": 3}
        self.assertEqual(section["section"], "shaped")
        self.assertEqual({k: section.get(k) for k in values}, values)

        relay = Relay("--section", "shaped", "--json")
        relay.paced(25, 20)
        status, out, err = relay.stop()
        self.assertEqual(status, 0, err)
        last = json_reports(out)[-1]
        self.assertEqual({k: last[k] for k in values}, values)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
