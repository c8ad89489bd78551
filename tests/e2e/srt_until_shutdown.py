#!/usr/bin/env python3
"""A stream through lagwell-cli --until-shutdown between real SRT peers:
when the sender (srt-live-transmit, which stays on at the end of its input)
is stopped with SIGINT, as a job's timeout stops it, it ends the SRT
conversation with a shutdown, and lagwell-cli ends by itself, as STOP does,
with status 0, once what it held has reached the receiver, which then has
the whole payload.

Bounded in time, on ports picked free at its start; every process it
started is ended by its id.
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
from srt_stream import CHUNK, FILLER, SRT_LIVE_TRANSMIT, Processes, paced  # noqa: E402
from udp_peers import free_udp_port  # noqa: E402

DELAY_MS = 100
MBIT = 4
SECONDS = 3
LATENCY = 400
LIMIT_S = 30


def main():
    cli = os.path.abspath(sys.argv[1])
    checks = Checks()
    work = Path(tempfile.mkdtemp(prefix="lagwell-e2e-until-shutdown-"))
    procs = Processes()
    started = time.monotonic()
    try:
        local, remote = free_udp_port(), free_udp_port()
        packets = int(MBIT * 1e6 / 8 / CHUNK * SECONDS)
        payload = os.urandom(CHUNK * packets)
        env = dict(os.environ, XDG_CONFIG_HOME=str(work / "config"))
        query = f"latency={LATENCY}"
        out_path = work / "out.bin"
        with open(out_path, "wb") as out:
            receiver = procs.spawn(SRT_LIVE_TRANSMIT + [f"srt://127.0.0.1:{remote}?mode=listener&{query}",
                                                        "file://con"], stdout=out, stderr=subprocess.DEVNULL)
        with open(work / "reports.jsonl", "w") as reports, open(work / "stderr.txt", "w") as stderr:
            lagwell = procs.spawn([cli, "--local", f"127.0.0.1:{local}", "--remote", f"127.0.0.1:{remote}",
                                   "--delay", str(DELAY_MS), "--drop", "10", "--json", "--until-shutdown",
                                   "--section", "e2e-until-shutdown"], stdout=reports, stderr=stderr, env=env)
        time.sleep(0.5)
        sender = procs.spawn(SRT_LIVE_TRANSMIT + ["file://con", f"srt://127.0.0.1:{local}?mode=caller&{query}"],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        interval = CHUNK * 8 / (MBIT * 1e6)
        paced(sender.stdin, (FILLER for _ in range(int(5 / interval))), interval,
              stop=lambda: out_path.stat().st_size > 0)
        paced(sender.stdin, (payload[i * CHUNK:(i + 1) * CHUNK] for i in range(packets)), interval)
        # What the sender still holds back goes with the filler; then its
        # end, and its shutdown.
        paced(sender.stdin, (FILLER for _ in range(int((LATENCY / 1000 + 1) / interval))), interval)
        sender.stdin.close()
        sender.send_signal(signal.SIGINT)
        ended = time.monotonic()
        try:
            status = lagwell.wait(timeout=10)
        except subprocess.TimeoutExpired:
            status = None
        checks.check(status == 0, f"lagwell-cli ended by itself with status 0 (got {status})")
        if status is not None:
            checks.check(time.monotonic() - ended < 8, f"soon after the input's end "
                                                      f"({time.monotonic() - ended:.1f} s)")
        time.sleep(0.5)
        receiver.kill()
        receiver.wait(timeout=5)

        lines = (work / "reports.jsonl").read_text().splitlines()
        final = json.loads(lines[-1]) if lines else {}
        srt = final.get("srt") or {}
        checks.check(srt.get("l2r", {}).get("shutdown", 0) >= 1, "the sender's shutdown was read")
        checks.check(final.get("fifo", {}).get("free") == 1000, "every packet back in the pool: ended with STOP")
        told = (work / "stderr.txt").read_text()
        checks.check("lagwell-cli: SRT shutdown: the run ends once the datagrams held are delivered" in told,
                     "the end is told on standard error")
        checks.check("Lagwell ERROR" not in told, "no relay error box (the worker that lost its peer only tells it)")
        received = out_path.read_bytes()
        checks.check(payload in received, f"the receiver has the whole payload ({len(received)} bytes)")
        checks.check(time.monotonic() - started < LIMIT_S, "within the time limit")
    finally:
        procs.end_all()
    if checks.failures:
        print(f"  files kept in {work}")
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
