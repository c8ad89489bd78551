#!/usr/bin/env python3
"""lagwell-cli --list on a real settings file: the sections lagwell-cli
--save wrote, by their names, with their values and the pool each gives
(a PoolPackets key put in by hand, held to the relay's range; one that is
no whole number told on standard error and the default used), as a table
and as JSON lines; and status 66 when the settings file cannot be read.
Hostile files: names that would drive the terminal or break the table,
a megabyte of address, groups written by hand that no name loads, and a
name that starts with a byte-order mark.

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


def save(name, delay, env=ENV):
    result = cli("--save", "--section", name, "--local", "127.0.0.1:0", "--remote", "127.0.0.1:9", "--delay",
                 str(delay), "--duration", "0.1", env=env)
    assert result.returncode == 0, (name, result.stderr)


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

    def test_pool_is_held_to_the_range_and_text_that_is_no_number_is_told(self):
        config = WORK / "pool"
        (config / "Marlpit-Works").mkdir(parents=True)
        (config / "Marlpit-Works" / "lagwell.ini").write_text(
            "[big]\nPoolPackets=3000000000\n[odd]\nPoolPackets=1e5\n[low]\nPoolPackets=-5\n")
        result = cli("--list", "--json", env=dict(ENV, XDG_CONFIG_HOME=str(config)))
        self.assertEqual(result.returncode, 0)
        pools = {s["section"]: s["pool"] for s in map(json.loads, result.stdout.splitlines())}
        self.assertEqual(pools, {"big": 100000, "low": 100, "odd": 1000})
        self.assertEqual(result.stderr,
                         "lagwell-cli: settings section odd: PoolPackets is no whole number, the default 1000 is used\n")


class HostileSections(unittest.TestCase):
    NAMES = ["esc\x1b[31mred", "two\nlines", "cr\rover", "tab\there", "\u202etxt.exe", "日本", "😀 x", "\ufeffbom",
             "bom", "n" * 100_000]

    @classmethod
    def setUpClass(cls):
        cls.env = dict(ENV, XDG_CONFIG_HOME=str(WORK / "hostile"))
        for delay, name in enumerate(cls.NAMES):
            save(name, delay, env=cls.env)
        ini = WORK / "hostile" / "Marlpit-Works" / "lagwell.ini"
        before, group, after = ini.read_text().partition("[bom]\n")
        after = after.replace("LocalIP=127.0.0.1\n", "LocalIP=" + "9" * 1_000_000 + "\n", 1)
        # Groups no name loads: the nameless one, a path, a backslash the
        # programs would have spelled %255C.
        ini.write_text(before + group + after + "[]\nDelayMS=11\n[a/b/c]\nDelayMS=12\n[x%U005Cy]\nDelayMS=13\n")

    def test_json_gives_every_name_and_value_exactly(self):
        result = cli("--list", "--json", env=self.env)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        listed = {s["section"]: s for s in map(json.loads, result.stdout.splitlines())}
        self.assertEqual(sorted(listed), sorted(self.NAMES), "none but the saved ones, the marked name apart")
        for delay, name in enumerate(self.NAMES):
            self.assertEqual(listed[name]["delay"], delay, name[:20])
        self.assertEqual(listed["bom"]["local_address"], "9" * 1_000_000)

    def test_table_has_one_short_line_a_section_and_no_control_character(self):
        result = subprocess.run([CLI, "--list"], capture_output=True, env=self.env, timeout=20)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        lines = result.stdout.decode().split("\n")
        self.assertEqual(lines.pop(), "")
        self.assertEqual(len(lines), 1 + len(self.NAMES))
        for line in lines:
            self.assertLess(len(line), 200)
            self.assertFalse(any(ord(c) < 0x20 or 0x7F <= ord(c) < 0xA0 or c == "\u202e" for c in line), line)
        self.assertIn("esc\\x1b[31mred ", result.stdout.decode())
        self.assertIn("two\\nlines ", result.stdout.decode())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
