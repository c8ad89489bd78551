#!/usr/bin/env python3
"""lagwell-cli --plot (and --list) against what a hostile run throws at it:
figures no run writes, inputs without end or that are no file, file names
that are no text, outputs that are links or the run itself, and SIGTERM
while a read or a write waits.

Argument: lagwell-cli. Nothing goes on the network but 127.0.0.1. Every
program runs with a deadline, --plot with its data memory capped, and is
ended by its id.
"""
import fcntl
import json
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from udp_peers import free_udp_port  # noqa: E402

CLI = os.path.abspath(sys.argv[1])
WORK = Path(tempfile.mkdtemp(prefix="lagwell-plot-hostile-"))
ENV = dict(os.environ, XDG_CONFIG_HOME=str(WORK / "config"))
SVG = "{http://www.w3.org/2000/svg}"
DIRECTION = {"rd_bytes": 13160, "wr_bytes": 13160, "rd_packs": 10, "wr_packs": 10}
REPORT = {"t": 1.0, "drop": 10, "delay": 50, "fifo": {"local_to_remote": 5, "remote_to_local": 5, "free": 990},
          "last": {"l2r": DIRECTION, "r2l": DIRECTION}, "total": {"l2r": DIRECTION, "r2l": DIRECTION}}
MEMORY = 64 << 20  # far more than a plot needs, far less than a runaway read


def capped(limit=MEMORY):
    """preexec_fn: the program's data (its heap) limited."""
    return lambda: resource.setrlimit(resource.RLIMIT_DATA, (limit, limit))


def report_line(**changes):
    """A report as --json writes it, with changes: fifo__free=5 sets
    report["fifo"]["free"]."""
    report = json.loads(json.dumps(REPORT))
    for path, value in changes.items():
        *outer, key = path.split("__")
        target = report
        for name in outer:
            target = target[name]
        target[key] = value
    return json.dumps(report)


def plot(*args, stdin=subprocess.DEVNULL, memory=MEMORY, **kwargs):
    """lagwell-cli --plot ARGS, bytes in and out, within 30 s."""
    return subprocess.run([CLI, "--plot", *args], stdin=stdin, capture_output=True, env=ENV, timeout=30,
                          preexec_fn=capped(memory), **kwargs)


def title(svg_bytes):
    return next(ElementTree.fromstring(svg_bytes).iter(f"{SVG}text")).text


class Inputs(unittest.TestCase):
    """What is read: figures in range, lines of a bounded length, read
    errors told apart from the end of the input."""

    def test_figures_no_run_writes_are_no_report(self):
        cases = {
            "time beyond any run": report_line(t=1.7e308),
            "negative time": report_line(t=-1),
            "queues no int adds up": report_line(fifo__local_to_remote=2147483647, fifo__remote_to_local=2147483647,
                                                 fifo__free=2147483647),
            "a count no integer holds": report_line(last__l2r={**DIRECTION, "rd_bytes": 1e300}),
        }
        for what, line in cases.items():
            with self.subTest(what):
                run = WORK / "figures.jsonl"
                run.write_text(report_line() + "\n" + line + "\n")
                result = plot(str(run), str(WORK / "figures.svg"))
                self.assertEqual(result.returncode, 65, result.stderr)
                self.assertIn(b"figures.jsonl: line 2: ", result.stderr)
                self.assertFalse((WORK / "figures.svg").exists())

    def test_an_input_without_line_ends_is_no_report(self):
        # Before it was bounded, the read grew until the cap and an empty
        # picture followed, status 0.
        with open("/dev/zero", "rb") as zero:
            for what, args, stdin in [("a path", ["/dev/zero"], subprocess.DEVNULL), ("standard input", ["-"], zero)]:
                with self.subTest(what):
                    result = plot(*args, str(WORK / "zero.svg"), stdin=stdin)
                    self.assertEqual(result.returncode, 65, result.stderr)
                    self.assertIn(b"line 1: longer than 65536 bytes", result.stderr)
                    self.assertFalse((WORK / "zero.svg").exists())

    def test_memory_run_out_is_no_success(self):
        # A few thousand reports fit the cap, two hundred thousand do not.
        line = (report_line() + "\n").encode()
        limit = 16 << 20
        self.assertEqual(plot("-", "/dev/null", input=line * 2000, stdin=None, memory=limit).returncode, 0)
        result = plot("-", str(WORK / "many.svg"), input=line * 200000, stdin=None, memory=limit)
        self.assertEqual((result.returncode, result.stderr), (70, b"lagwell-cli: out of memory for the picture of "
                                                                   b"standard input\n"))
        self.assertFalse((WORK / "many.svg").exists())

    def test_a_folder_is_no_input(self):
        folder = os.open(WORK, os.O_RDONLY)
        try:
            for what, args, stdin, name in [("a path", [str(WORK)], subprocess.DEVNULL, str(WORK).encode()),
                                            ("standard input", ["-"], folder, b"standard input")]:
                with self.subTest(what):
                    result = plot(*args, str(WORK / "folder.svg"), stdin=stdin)
                    self.assertEqual(result.returncode, 66)
                    self.assertEqual(result.stderr, b"lagwell-cli: can't read " + name + b": Is a directory\n")
                    self.assertFalse((WORK / "folder.svg").exists())
        finally:
            os.close(folder)


class Names(unittest.TestCase):
    """File names are bytes: any of them is opened, written and shown in a
    picture that parses."""

    def test_names_that_are_no_text(self):
        good = report_line() + "\n"
        cases = [
            (b"run\x01\x1b[31m.jsonl", b"picture.svg", "run\ufffd\ufffd[31m.jsonl"),
            (b"run\xff.jsonl", b"picture\xfe.svg", "run\ufffd.jsonl"),
            (b"r\xc3\xa9sum\xc3\xa9 <&>.jsonl", b"r\xc3\xa9sum\xc3\xa9.svg", "r\u00e9sum\u00e9 <&>.jsonl"),
        ]
        folder = bytes(WORK)
        for run, picture, shown in cases:
            with self.subTest(run):
                with open(folder + b"/" + run, "w") as file:
                    file.write(good)
                result = plot(folder + b"/" + run, folder + b"/" + picture)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                with open(folder + b"/" + picture, "rb") as file:
                    self.assertEqual(title(file.read()), shown)

    def test_a_section_name_that_is_no_text_is_refused(self):
        # Addresses on 127.0.0.1 all the same: a build that took the name
        # would run, and never towards the section's default remote.
        local, remote = f"127.0.0.1:{free_udp_port()}", f"127.0.0.1:{free_udp_port()}"
        result = subprocess.run([CLI, "--section", b"lab\xff", "--local", local, "--remote", remote, "--duration",
                                 "0.1"], capture_output=True, env=ENV, timeout=30)
        self.assertEqual(result.returncode, 64)
        self.assertIn(b"--section needs a name in UTF-8", result.stderr)


class Outputs(unittest.TestCase):
    """Where the picture goes: a name replaced whole, a link and never its
    target, never the run's own file."""

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(dir=WORK))
        self.run = self.folder / "run.jsonl"
        self.run.write_text(report_line() + "\n")
        self.run_text = self.run.read_text()

    def test_a_link_is_replaced_never_its_target(self):
        target = self.folder / "target.svg"
        target.write_text("kept")
        (self.folder / "link.svg").symlink_to("target.svg")
        (self.folder / "dangling.svg").symlink_to("elsewhere/x.svg")
        for name in ["link.svg", "dangling.svg"]:
            with self.subTest(name):
                result = plot(str(self.run), str(self.folder / name))
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertFalse((self.folder / name).is_symlink())
                self.assertEqual(title((self.folder / name).read_bytes()), "run.jsonl")
        self.assertEqual(target.read_text(), "kept")
        self.assertFalse((self.folder / "elsewhere").exists())
        self.assertEqual(sorted(p.name for p in self.folder.iterdir()),
                         ["dangling.svg", "link.svg", "run.jsonl", "target.svg"])

    def test_the_run_is_never_the_picture(self):
        (self.folder / "hard.svg").hardlink_to(self.run)
        (self.folder / "soft.svg").symlink_to("run.jsonl")
        with open(self.run, "rb") as run_input:
            cases = [
                ("the same name", [str(self.run), str(self.run)], None, "run.jsonl"),
                ("a hard link", [str(self.run), str(self.folder / "hard.svg")], None, "hard.svg"),
                ("a link to the run", [str(self.run), str(self.folder / "soft.svg")], None, "soft.svg"),
                ("standard input", ["-", str(self.run)], run_input, "run.jsonl"),
            ]
            for what, args, stdin, picture in cases:
                with self.subTest(what):
                    result = plot(*args, stdin=stdin or subprocess.DEVNULL)
                    self.assertEqual(result.returncode, 64)
                    self.assertIn(b"--plot can't write the picture over the run's reports: ", result.stderr)
                    self.assertIn(picture.encode(), result.stderr)
                    self.assertIn(b"Try 'lagwell-cli --help'.", result.stderr)
                    self.assertEqual(self.run.read_text(), self.run_text)

    def test_dev_stdout_is_written_in_place(self):
        # /dev/stdout is a link to this process's descriptor: replacing it
        # would replace /dev's own entry.
        with open(self.folder / "out.svg", "wb") as out:
            result = subprocess.run([CLI, "--plot", str(self.run), "/dev/stdout"], stdout=out,
                                    stderr=subprocess.PIPE, env=ENV, timeout=30, preexec_fn=capped())
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue(os.path.islink("/dev/stdout"))
        self.assertEqual(title((self.folder / "out.svg").read_bytes()), "run.jsonl")


def wait_until(condition, seconds=10):
    """Polls condition until it holds or seconds pass: whether it held."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.02)
    return False


def ended_by_sigterm(proc):
    """SIGTERM: whether the program ended by it (killed after 10 s
    otherwise)."""
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    return proc.returncode == -signal.SIGTERM


def has_open(pid, path):
    try:
        return any(os.readlink(f"/proc/{pid}/fd/{fd}") == str(path) for fd in os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return False


def queued(fd):
    """The bytes waiting in a pipe."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


class Signals(unittest.TestCase):
    """--plot and --list end on SIGTERM while a read or a write waits."""

    def test_plot_reading_a_silent_fifo(self):
        fifo = WORK / "silent.fifo"
        os.mkfifo(fifo)
        writer = os.open(fifo, os.O_RDWR)  # a writer that never writes
        try:
            proc = subprocess.Popen([CLI, "--plot", str(fifo), str(WORK / "silent.svg")], env=ENV,
                                    stderr=subprocess.DEVNULL, preexec_fn=capped())
            self.assertTrue(wait_until(lambda: has_open(proc.pid, fifo)), "--plot opens the FIFO")
            self.assertTrue(ended_by_sigterm(proc))
        finally:
            os.close(writer)
        self.assertEqual([p.name for p in WORK.iterdir() if p.name.startswith(".")], [])

    def test_plot_and_list_writing_a_full_pipe(self):
        # Enough sections that --list's table outgrows the pipe's buffer.
        config = WORK / "many" / "Marlpit-Works"
        config.mkdir(parents=True)
        (config / "lagwell.ini").write_text("".join(f"[lab{i:05}]\nDelayMS=50\n" for i in range(3000)))
        env = dict(ENV, XDG_CONFIG_HOME=str(WORK / "many"))
        good = WORK / "good-for-pipe.jsonl"
        good.write_text((report_line() + "\n") * 2000)
        for what, args in [("--plot", ["--plot", str(good), "-"]), ("--list", ["--list"])]:
            with self.subTest(what):
                read_end, write_end = os.pipe()
                proc = subprocess.Popen([CLI, *args], stdout=write_end, stderr=subprocess.DEVNULL, env=env,
                                        preexec_fn=capped())
                os.close(write_end)
                capacity = fcntl.fcntl(read_end, fcntl.F_GETPIPE_SZ)
                try:
                    self.assertTrue(wait_until(lambda: queued(read_end) >= capacity), f"{what} fills the pipe")
                    self.assertTrue(ended_by_sigterm(proc))
                finally:
                    os.close(read_end)


if __name__ == "__main__":
    try:
        unittest.main(argv=sys.argv[:1], verbosity=2)
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
