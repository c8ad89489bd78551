#!/usr/bin/env python3
"""The manual pages as built: each renders without a warning, lagwell-cli(1)
holds every flag of lagwell-cli --help and every exit status the program
has, both pages have the sections a reader looks for and tell the longest
datagram the relay takes, and lagwell(1) when a drop change takes effect.

Arguments: the folder of the built pages, lagwell-cli, cli/exit_status.h,
relay/packet.h.
"""
import os
import re
import subprocess
import sys
import unittest
from pathlib import Path

MAN_DIR, CLI, EXIT_STATUS_H, PACKET_H = (Path(a) for a in sys.argv[1:5])
PAGES = {
    "lagwell": ["NAME", "SYNOPSIS", "DESCRIPTION", "THE WINDOW", "REPORT", "TRAFFIC GRAPH", "POOL SIZE",
                "FILES", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES", "SEE ALSO"],
    "lagwell-cli": ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "REPORT", "STANDARD ERROR", "POOL SIZE", "EXIT STATUS",
                    "FILES", "EXAMPLES", "SEE ALSO"],
}


def run(*command, **kwargs):
    return subprocess.run([str(c) for c in command], capture_output=True, text=True, timeout=60, **kwargs)


def rendered(page):
    """The page as man shows it on an 80-column terminal, without bold."""
    env = dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="", LC_ALL="C.UTF-8")
    result = run("man", "--warnings", "-E", "UTF-8", "-l", MAN_DIR / f"{page}.1.gz", env=env)
    return result, re.sub(".\b", "", result.stdout)


def sections(text):
    """Section name -> its text, as the rendered page lays them out."""
    found, name = {}, None
    for line in text.splitlines():
        if re.match(r"^[A-Z][A-Z ]+$", line):
            name = line.strip()
            found[name] = []
        elif name:
            found[name].append(line)
    return {k: "\n".join(v) for k, v in found.items()}


class ManPages(unittest.TestCase):
    def test_each_page_renders_without_a_warning(self):
        for page in PAGES:
            with self.subTest(page):
                groff = run("groff", "-man", "-ww", "-z", MAN_DIR / f"{page}.1")
                self.assertEqual((groff.returncode, groff.stderr), (0, ""))
                man, _ = rendered(page)
                self.assertEqual((man.returncode, man.stderr), (0, ""))

    def test_each_page_has_its_sections_in_order(self):
        for page, expected in PAGES.items():
            with self.subTest(page):
                _, text = rendered(page)
                self.assertEqual(list(sections(text)), expected)

    def test_whatis_reads_each_pages_name_line(self):
        for page in PAGES:
            with self.subTest(page):
                result = run("lexgrog", MAN_DIR / f"{page}.1")
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertRegex(result.stdout, rf'"{page} - relay an SRT conversation .+"')

    def test_every_flag_of_the_help_is_an_option_of_the_page(self):
        help_text = run(CLI, "--help").stdout
        flags = re.findall(r"^ {1,10}(--[a-z-]+)", help_text, re.M)
        self.assertIn("--section", flags)
        options = sections(rendered("lagwell-cli")[1])["OPTIONS"]
        for flag in flags:
            with self.subTest(flag):
                # A tagged paragraph of its own, not folded into the text.
                self.assertRegex(options, rf"(?m)^ {{7}}{re.escape(flag)}( [A-Z]|$| )")

    def test_exit_statuses_are_those_of_the_program(self):
        statuses = re.findall(r"constexpr int kExit\w+ = (\d+);", EXIT_STATUS_H.read_text())
        self.assertIn("64", statuses)
        page = sections(rendered("lagwell-cli")[1])["EXIT STATUS"]
        self.assertEqual(sorted(re.findall(r"(?m)^ {7}(\d+) ", page), key=int), sorted(statuses, key=int))

    def test_each_page_tells_the_longest_datagram_relayed(self):
        # Every read is offered the packet's buffer less one byte.
        longest = int(re.search(r"kBufferSize = (\d+);", PACKET_H.read_text()).group(1)) - 1
        for page in PAGES:
            with self.subTest(page):
                description = " ".join(sections(rendered(page)[1])["DESCRIPTION"].split())
                self.assertIn(f"up to {longest} bytes is relayed whole", description)
                self.assertIn("As the client's first datagram it fails the capture", description)

    def test_a_drop_change_waits_for_the_next_cycle(self):
        window = " ".join(sections(rendered("lagwell")[1])["THE WINDOW"].split())
        drop = window[window.index("Drop (0.1%)"):window.index("START")]
        self.assertNotIn("at once", drop)
        self.assertIn("at the start of the next cycle", drop)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
