#!/usr/bin/env python3
"""A CI job's traffic graph: lagwell-cli --json relays a client and an echo
endpoint on 127.0.0.1 for a few seconds, then lagwell-cli --plot turns its
reports into an SVG picture whose lines, read back through their
placement, are the reports' figures.

Argument: lagwell-cli. The run is bounded by --duration and the client by
time; everything goes to 127.0.0.1.
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from udp_peers import Echo, free_udp_port  # noqa: E402

CLI = os.path.abspath(sys.argv[1])
WORK = Path(tempfile.mkdtemp(prefix="lagwell-plot-"))
ENV = dict(os.environ, XDG_CONFIG_HOME=str(WORK / "config"))
SVG = "{http://www.w3.org/2000/svg}"
RATE_LINES = {"l2r-read": ("l2r", "rd_packs"), "l2r-written": ("l2r", "wr_packs"),
              "r2l-read": ("r2l", "rd_packs"), "r2l-written": ("r2l", "wr_packs"),
              "l2r-queue-drops": ("l2r", "queue_drops"), "r2l-queue-drops": ("r2l", "queue_drops")}
POOL_LINES = {"queue-l2r": "local_to_remote", "queue-r2l": "remote_to_local", "free": "free"}


def relay_a_run(seconds):
    """The reports of a run of 100 datagrams a second each way, as text."""
    echo = Echo()
    local = free_udp_port()
    proc = subprocess.Popen([CLI, "--local", f"127.0.0.1:{local}", "--remote", f"127.0.0.1:{echo.port}",
                             "--delay", "150", "--drop", "100", "--duration", str(seconds), "--json"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=ENV)
    end = time.monotonic() + seconds + 1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as client:
        client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
        while time.monotonic() < end and proc.poll() is None:
            client.sendto(b"x" * 1316, ("127.0.0.1", local))
            time.sleep(0.01)
    out, _ = proc.communicate(timeout=10)
    echo.close()
    assert proc.returncode == 0, proc.returncode
    return out


def drawn_lines(svg_text):
    """Each polyline by id, its points read back as (seconds, value)."""
    lines = {}
    for group in ElementTree.fromstring(svg_text).iter(f"{SVG}g"):
        if "data-origin" not in group.attrib:
            continue
        ox, oy = map(float, group.attrib["data-origin"].split())
        sx, sy = map(float, group.attrib["data-scale"].split())
        for line in group.iter(f"{SVG}polyline"):
            points = [tuple(map(float, p.split(","))) for p in line.attrib["points"].split()]
            lines[line.attrib["id"]] = [((x - ox) / sx, (y - oy) / sy) for x, y in points]
    return lines


class PlotRun(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.jsonl = WORK / "run.jsonl"
        cls.jsonl.write_text(relay_a_run(4))
        cls.reports = [json.loads(line) for line in cls.jsonl.read_text().splitlines()]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)

    def plot(self, *args, **kwargs):
        return subprocess.run([CLI, "--plot", *map(str, args)], capture_output=True, text=True, env=ENV, timeout=30,
                              **kwargs)

    def test_a_conversation_that_is_not_srt_has_no_srt_figures(self):
        self.assertTrue(self.reports)
        self.assertTrue(all("srt" in report and report["srt"] is None for report in self.reports))

    def test_the_picture_holds_every_reports_figures(self):
        self.assertGreaterEqual(len(self.reports), 4)
        result = self.plot(self.jsonl, WORK / "run.svg")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        lines = drawn_lines((WORK / "run.svg").read_text())
        self.assertEqual(sorted(lines), sorted([*RATE_LINES, *POOL_LINES]))
        previous = 0.0
        for i, report in enumerate(self.reports):
            interval = max(report["t"] - previous, 0.1)
            previous = report["t"]
            for line, (direction, count) in RATE_LINES.items():
                seconds, rate = lines[line][i]
                self.assertAlmostEqual(seconds, report["t"], places=4)
                self.assertAlmostEqual(rate * interval, report["last"][direction][count], places=4, msg=line)
            for line, size in POOL_LINES.items():
                self.assertAlmostEqual(lines[line][i][1], report["fifo"][size], places=4, msg=line)
        self.assertGreater(sum(r["last"]["l2r"]["rd_packs"] for r in self.reports), 200, "the run relayed")

    def test_standard_input_to_standard_output(self):
        result = self.plot("-", "-", input=self.jsonl.read_text())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(drawn_lines(result.stdout), drawn_lines(self.plot(self.jsonl, "-").stdout))

    def test_statuses_of_what_cannot_be_plotted(self):
        (WORK / "text.txt").write_text("Drop 0 packets per 1000 packets\n")
        cases = [
            ((WORK / "missing.jsonl", WORK / "a.svg"), 66, "can't read"),
            ((WORK / "text.txt", WORK / "b.svg"), 65, "line 1: not a JSON object"),
            ((self.jsonl, WORK / "no-such-folder" / "c.svg"), 73, "can't write"),
        ]
        for args, status, message in cases:
            with self.subTest(status):
                result = self.plot(*args)
                self.assertEqual(result.returncode, status)
                self.assertIn(message, result.stderr)
                self.assertFalse(Path(args[1]).exists())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
