#!/usr/bin/env python3
"""How long a TAB after `lagwell-cli --section ` takes with many saved
sections: the bash completion asks lagwell-cli --list --json for them, so
this is the program's listing and the completion's reading together.

A temporary settings file gets N sections (each with the six keys, as the
programs write them); a real bash sources the completion and completes the
section name R times, with nothing typed and with a prefix. The last line
is the verdict, against a target of 1 s a TAB:

  PASS 10000 sections: TAB 0.43 s (median of 5, most 0.45 s), prefix "s99" 0.40 s; target 1 s

  bench/completion_tab.py                        10,000 sections, 5 TABs
  bench/completion_tab.py --sections 50000 --cli build/debug/lagwell-cli

Nothing is sent anywhere; every run of bash is bounded by a time-out.
"""
import argparse
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
TARGET_SECONDS = 1.0


def parse_args():
    p = argparse.ArgumentParser(description="Time a TAB of the lagwell-cli section completion.")
    p.add_argument("--cli", default=str(REPO / "build/release/lagwell-cli"), help="lagwell-cli to complete")
    p.add_argument("--sections", type=int, default=10_000, help="saved sections (default 10000)")
    p.add_argument("--runs", type=int, default=5, help="TABs to time (default 5)")
    return p.parse_args()


def write_settings(path, count):
    path.parent.mkdir(parents=True)
    groups = [f"[s{i}]\nDelayMS={i % 1000}\nDrop1000=0\nLocalIP=127.0.0.1\nLocalPort=9000\n"
              f"RemoteIP=127.0.0.1\nRemotePort=9001\n" for i in range(count)]
    path.write_text("\n".join(groups))


def tab(cli, typed, env):
    """Seconds one completion takes, and the names it offered."""
    script = f"""
source {shlex.quote(str(REPO / "completion/lagwell-cli.bash"))}
COMP_WORDS=({shlex.quote(cli)} --section {shlex.quote(typed)})
COMP_CWORD=2
start=$EPOCHREALTIME
_lagwell_cli
end=$EPOCHREALTIME
echo "${{#COMPREPLY[@]}} $start $end"
"""
    result = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], capture_output=True, text=True,
                            env=env, timeout=60, check=True)
    offered, start, end = result.stdout.split()
    return float(end) - float(start), int(offered)


def main():
    args = parse_args()
    work = Path(tempfile.mkdtemp(prefix="lagwell-completion-tab-"))
    try:
        write_settings(work / "Marlpit-Works" / "lagwell.ini", args.sections)
        env = dict(os.environ, XDG_CONFIG_HOME=str(work), LC_ALL="C.UTF-8")
        times = []
        for _ in range(args.runs):
            seconds, offered = tab(args.cli, "", env)
            if offered != args.sections:
                print(f"FAIL {args.sections} sections: a TAB offered {offered}")
                return 1
            times.append(seconds)
        prefix_seconds, _ = tab(args.cli, "s99", env)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    median = statistics.median(times)
    verdict = "PASS" if median <= TARGET_SECONDS else "FAIL"
    print(f"{verdict} {args.sections} sections: TAB {median:.2f} s (median of {args.runs}, most {max(times):.2f} s), "
          f'prefix "s99" {prefix_seconds:.2f} s; target {TARGET_SECONDS:.0f} s')
    return 0 if verdict == "PASS" else 1


if __name__ == "__main__":
    sys.exit(main())
