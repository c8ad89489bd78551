#!/usr/bin/env python3
"""The bash completion of lagwell-cli, loaded into a real bash: the flags as
the program's --help lists them, the values that take none, file names for
--plot, --schedule and --capture, and for --section the sections saved in a real
settings file by lagwell-cli itself, the same as lagwell-cli --list shows,
names that need escaping in the file or quoting on the command line
included. Hostile settings: a FIFO in the file's place, a program that
never answers, names with line breaks, outside the BMP, and crafted to run
commands (none runs).

Arguments: the completion script, lagwell-cli. The settings go to a
temporary config folder; the runs that save them bind 127.0.0.1 and send
nothing.
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT, CLI = (os.path.abspath(a) for a in sys.argv[1:3])
WORK = Path(tempfile.mkdtemp(prefix="lagwell-completion-"))
ENV = dict(os.environ, XDG_CONFIG_HOME=str(WORK / "config"), LC_ALL="C.UTF-8")
SECTIONS = ["#1", "lab 2", "lab3", "a/b\\c%d", "General", "general", "GENERAL", "%General", "général", "日本"]


def save_sections():
    for name in SECTIONS:
        result = subprocess.run(
            [CLI, "--save", "--section", name, "--local", "127.0.0.1:0", "--remote", "127.0.0.1:9",
             "--duration", "0.1"], capture_output=True, text=True, env=ENV, timeout=20)
        assert result.returncode == 0, (name, result.stderr)


def complete(*words, cwd=None, env=ENV, program=CLI):
    """COMPREPLY for the command line `PROGRAM WORDS`, the last word being
    completed, as bash splits it (COMP_WORDBREAKS splits at '='). A word
    holds no line break: the completion quotes one as $'\\n'."""
    script = f"""
set -u
source {shlex.quote(SCRIPT)}
[[ $(complete -p lagwell-cli) == 'complete -F _lagwell_cli lagwell-cli' ]] || exit 3
COMP_WORDS=({' '.join(shlex.quote(w) for w in (program,) + words)})
COMP_CWORD=$(( ${{#COMP_WORDS[@]}} - 1 ))
_lagwell_cli
printf '%s\\n' "${{COMPREPLY[@]}}"
"""
    result = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], capture_output=True, env=env, cwd=cwd,
                            timeout=20)
    assert result.returncode == 0 and result.stderr == b"", (result.returncode, result.stderr)
    return sorted(line for line in result.stdout.decode().split("\n") if line)


def given(word, cwd, env=ENV):
    """What the program gets from the word put on a command line."""
    return subprocess.run(["bash", "-c", f"printf '%s' {word}"], capture_output=True, cwd=cwd,
                          env=env).stdout.decode()


def quoted(name):
    """The name as the completion puts it on the command line."""
    return subprocess.run(["bash", "-c", 'printf "%q" "$1"', "-", name], capture_output=True, text=True,
                          env=ENV).stdout


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)


class Completion(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        save_sections()

    def test_flags_are_those_of_the_help(self):
        help_flags = re.findall(r"^ {1,10}(--[a-z-]+)", subprocess.run([CLI, "--help"], capture_output=True,
                                                                       text=True).stdout, re.M)
        self.assertEqual(complete("--"), sorted(help_flags))
        self.assertEqual(complete("--s"), ["--save", "--schedule", "--section", "--seed", "--srt"])
        self.assertEqual(complete("--u"), ["--until-shutdown"])
        self.assertEqual(complete("--delay", "50", "--dr"), ["--drop", "--drop-slots"])

    def test_section_names_are_read_back_from_the_settings_file(self):
        every = sorted(quoted(n) for n in SECTIONS)
        cases = [
            (("--section", ""), every),
            (("--section", "la"), [quoted("lab 2"), "lab3"]),
            (("--section", "'la"), [quoted("lab 2"), "lab3"]),  # an opening quote typed
            (("--section", "\\#"), [quoted("#1")]),
            (("--section", "a/"), [quoted("a/b\\c%d")]),
            (("--section", "gé"), ["général"]),
            (("--section", "日"), ["日本"]),
            (("--section", "G"), ["General", "GENERAL"]),
            (("--section", "g"), ["general", "général"]),
            (("--section", "%"), [quoted("%General")]),
            (("--section", "=", ""), every),  # --section=NAME
            (("--section", "=", "la"), [quoted("lab 2"), "lab3"]),
            (("-section", "la"), [quoted("lab 2"), "lab3"]),  # one dash reads as two
            (("--json", "--section", "nothing"), []),
        ]
        for words, expected in cases:
            with self.subTest(words):
                self.assertEqual(complete(*words), sorted(expected))

    def test_sections_are_those_lagwell_cli_lists(self):
        listed = subprocess.run([CLI, "--list", "--json"], capture_output=True, text=True, env=ENV, timeout=20)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        names = sorted(json.loads(line)["section"] for line in listed.stdout.splitlines())
        self.assertEqual(names, sorted(SECTIONS))
        # Each word put on the command line gives the program the name.
        self.assertEqual(sorted(given(word, WORK) for word in complete("--section", "")), names)

    def test_plot_and_schedule_complete_file_names(self):
        folder = WORK / "runs"
        folder.mkdir()
        (folder / "run one.jsonl").write_text("")
        (folder / "run2.jsonl").write_text("")
        self.assertEqual(complete("--plot", "run", cwd=folder), ["run one.jsonl", "run2.jsonl"])
        self.assertEqual(complete("--plot", "run2.jsonl", "ru", cwd=folder), ["run one.jsonl", "run2.jsonl"])
        self.assertEqual(complete("--control", "--schedule", "run", cwd=folder), ["run one.jsonl", "run2.jsonl"])
        self.assertEqual(complete("--schedule", "=", "run", cwd=folder), ["run one.jsonl", "run2.jsonl"])
        self.assertEqual(complete("--capture", "run", cwd=folder), ["run one.jsonl", "run2.jsonl"])

    def test_the_words_a_stage_takes(self):
        self.assertEqual(complete("--jitter-dist", "p"), ["pareto", "paretonormal"])
        self.assertEqual(complete("--jitter-dist", "=", ""), ["normal", "pareto", "paretonormal", "uniform"])
        self.assertEqual(complete("--loss-gemodel", ""), ["none"])
        self.assertEqual(complete("--loss", ""), [])

    def test_values_without_a_list_get_nothing(self):
        for flag in ["--local", "--remote", "--delay", "--drop", "--duration", "--capture-limit", "--capture-snaplen"]:
            with self.subTest(flag):
                self.assertEqual(complete(flag, ""), [])

    def test_no_settings_file_no_sections(self):
        self.assertEqual(complete("--section", "", env=dict(ENV, XDG_CONFIG_HOME=str(WORK / "empty"))), [])


# Names a user (or a file written by hand) may hold; each is offered as one
# word that gives the program the name back, and none runs a command.
HOSTILE = ["$(touch PWNED)", "`touch PWNED`", "a;touch PWNED", "a|touch PWNED", "a&&touch PWNED", "a&touch PWNED",
           ">PWNED", "<(touch PWNED)", ">(touch PWNED)", "$'\\x41'", "${HOME}", "$HOME", "~", "~root", "*", "?",
           "[ab]", "{a,b}", "!!", "a'b", 'a"b', "a\\b", "a\\", "'", '"', "-n", "--help", "#c", "%q%s\\n",
           " lead", "trail ", "tab\there", "two\nlines", "cr\rname", "esc\x1b[31m", "\x7fdel", "\u00a0nbsp", "😀",
           "𝄞 clef", "\ufeffbom", "日本"]


class HostileSettings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = dict(ENV, XDG_CONFIG_HOME=str(WORK / "hostile"))
        for name in HOSTILE:
            result = subprocess.run(
                [CLI, "--save", f"--section={name}", "--local", "127.0.0.1:0", "--remote", "127.0.0.1:9",
                 "--duration", "0.1"], capture_output=True, text=True, env=cls.env, timeout=20)
            assert result.returncode == 0, (name, result.stderr)
        cls.cwd = WORK / "cwd"
        cls.cwd.mkdir()

    def test_each_name_is_one_word_that_gives_it_back_and_runs_nothing(self):
        for locale in ["C.UTF-8", "C"]:
            with self.subTest(locale):
                env = dict(self.env, LC_ALL=locale)
                words = complete("--section", "", cwd=self.cwd, env=env)
                self.assertEqual(sorted(given(word, self.cwd, env) for word in words), sorted(HOSTILE))
                self.assertEqual(list(self.cwd.iterdir()), [], "nothing ran")

    def test_names_outside_the_bmp_and_with_line_breaks_match_as_typed(self):
        cases = [("😀", ["😀"]), ("𝄞", [quoted("𝄞 clef")]), ("two", [quoted("two\nlines")]),
                 ("\ufeff", [quoted("\ufeffbom")]), ("日", ["日本"])]
        for typed, expected in cases:
            with self.subTest(typed):
                self.assertEqual(complete("--section", typed, env=self.env), expected)

    def test_a_fifo_in_place_of_the_settings_file_gives_no_names(self):
        config = WORK / "fifo"
        (config / "Marlpit-Works").mkdir(parents=True)
        os.mkfifo(config / "Marlpit-Works" / "lagwell.ini")
        self.assertEqual(complete("--section", "", env=dict(ENV, XDG_CONFIG_HOME=str(config))), [])

    def test_a_program_that_never_answers_gives_no_names(self):
        # Its --help answers, --list never does: the TAB ends all the same.
        stuck = WORK / "stuck-cli"
        stuck.write_text(f'#!/bin/sh\n[ "$1" = --help ] && exec {shlex.quote(CLI)} --help\nexec sleep 600\n')
        stuck.chmod(0o755)
        self.assertEqual(complete("--section", "", program=str(stuck)), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
