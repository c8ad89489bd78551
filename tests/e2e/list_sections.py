#!/usr/bin/env python3
"""lagwell-cli --list on a real settings file: the sections lagwell-cli
--save wrote, by their names, with their values and the pool each gives
(a PoolPackets key put in by hand, held to the relay's range), as a table
and as JSON lines; and status 66 when the settings file cannot be read.

Argument: lagwell-cli. Settings go to a temporary config folder; the runs
that save them bind 127.0.0.1 and send nothing.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CLI = os.path.abspath(sys.argv[1])
WORK = Path(tempfile.mkdtemp(prefix="lagwell-list-"))
ENV = dict(os.environ, XDG_CONFIG_HOME=str(WORK / "config"))
INI = WORK / "config" / "Marlpit-Works" / "lagwell.ini"


def cli(*args, env=ENV):
    return subprocess.run([CLI, *args], capture_output=True, text=True, env=env, timeout=20)


class ListSections(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for name, delay, drop in [("lab 2", "50", "10"), ("#1", "100", "0"), ("a/b", "300", "1000")]:
            result = cli("--save", "--section", name, "--local", "127.0.0.1:0", "--remote", "127.0.0.1:9",
                         "--delay", delay, "--drop", drop, "--duration", "0.1")
            assert result.returncode == 0, result.stderr
        text = INI.read_text()
        text = text.replace("[lab%202]\n", "[lab%202]\nPoolPackets=25000\n")
        text = text.replace("[a%252Fb]\n", "[a%252Fb]\nPoolPackets=5\n")
        INI.write_text(text)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)

    def test_json_lines(self):
        result = cli("--list", "--json")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        sections = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual([s["section"] for s in sections], ["#1", "a/b", "lab 2"])
        lab = sections[2]
        self.assertEqual((lab["local_address"], lab["local_port"], lab["remote_address"], lab["remote_port"]),
                         ("127.0.0.1", 0, "127.0.0.1", 9))
        self.assertEqual((lab["delay"], lab["drop"], lab["pool"]), (50, 10, 25000))
        self.assertEqual([s["pool"] for s in sections], [1000, 100, 25000], "held to 100..100000")

    def test_table(self):
        result = cli("--list")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        rows = [line.split() for line in result.stdout.splitlines()]
        self.assertEqual(rows[0], ["SECTION", "LOCAL", "REMOTE", "DELAY", "DROP", "POOL"])
        self.assertEqual(rows[3], ["lab", "2", "127.0.0.1:0", "127.0.0.1:9", "50", "10", "25000"])

    def test_no_file_no_sections_and_an_unreadable_one_fails(self):
        empty = dict(ENV, XDG_CONFIG_HOME=str(WORK / "none"))
        self.assertEqual(cli("--list", "--json", env=empty).stdout, "")
        self.assertEqual(cli("--list", "--json", env=empty).returncode, 0)
        folder = WORK / "folder"
        (folder / "Marlpit-Works" / "lagwell.ini").mkdir(parents=True)
        result = cli("--list", env=dict(ENV, XDG_CONFIG_HOME=str(folder)))
        self.assertEqual(result.returncode, 66)
        self.assertIn("lagwell.ini", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
