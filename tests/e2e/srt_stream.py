"""The pieces of an SRT stream through lagwell-cli that the end-to-end and
benchmark scripts share: srt-live-transmit's command and its statistics,
the payload size, the pacer that feeds the sender, and the processes a run
starts, ended by their ids."""
import json
import subprocess
import time
from pathlib import Path

CHUNK = 1316  # one SRT live payload
FILLER = b"\xff" * CHUNK

# Quiet, no reconnection, and one SRT payload per read of its input.
SRT_LIVE_TRANSMIT = ["srt-live-transmit", "-q", "-a:no", f"-c:{CHUNK}"]


def last_stats(path):
    """The last JSON statistics object srt-live-transmit wrote to path
    (-pf:json -statsout:path), with its full counters; None when there is
    none."""
    last = None
    text = Path(path).read_text() if Path(path).exists() else ""
    for line in text.splitlines():
        line = line.strip().rstrip(",")
        if line.startswith("{"):
            try:
                last = json.loads(line)
            except json.JSONDecodeError:
                pass
    return last


def paced(stream, pieces, interval, stop=lambda: False):
    """Writes pieces to stream (a sender's standard input), one every
    interval seconds from now, until they run out or stop() is true. SRT live
    mode sends what it is given when it is given, so the pace is the rate on
    the wire. Returns the most the writes fell behind, in seconds."""
    t0 = time.monotonic()
    behind = 0.0
    for i, piece in enumerate(pieces):
        if stop():
            break
        wait = t0 + i * interval - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        else:
            behind = max(behind, -wait)
        stream.write(piece)
        stream.flush()
    return behind


class Processes:
    """The processes a run starts. end_all kills, by its id, each one still
    running; it may be called more than once, and from a watchdog thread."""

    def __init__(self):
        self.started = []

    def spawn(self, argv, **kw):
        p = subprocess.Popen(argv, **kw)
        self.started.append(p)
        return p

    def end_all(self):
        for p in self.started:
            if p.poll() is None:
                p.kill()
                p.wait(timeout=5)
