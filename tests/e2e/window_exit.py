#!/usr/bin/env python3
"""The window as a user runs it, on a virtual X display (Xvfb, the xcb
platform, not the offscreen one the window tests use): opened on the
section "lab2" it is titled "Lagwell - lab2", Enter in a box leaves it
open, and Escape ends the program with status 0. In the sanitizer build
that exit is clean: no leak report (the desktop's D-Bus library keeps a
buffer for the life of the process, which tests/lsan.supp lets pass).

Argument: lagwell. Needs Xvfb and xdotool (scripts/setup.sh). Settings go
to a temporary config folder; nothing is started, nothing sent.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

WINDOW = os.path.abspath(sys.argv[1])


def wait_until(done, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if done():
            return True
        time.sleep(0.1)
    return done()


class WindowExit(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="lagwell-window-")
        read, write = os.pipe()
        # -displayfd: the server picks a free display and writes its number.
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as display:
            self.display = ":" + display.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                        XDG_CONFIG_HOME=os.path.join(self.work, "config"))

    def tearDown(self):
        self.xvfb.terminate()
        self.xvfb.wait(timeout=10)
        shutil.rmtree(self.work, ignore_errors=True)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], capture_output=True, text=True, env=self.env, timeout=10)

    def test_enter_stays_and_escape_ends_clean(self):
        window = subprocess.Popen([WINDOW, "lab2"], env=self.env, stderr=subprocess.PIPE, text=True)
        try:
            ids = []
            end = time.monotonic() + 20
            while not ids and time.monotonic() < end:
                ids = self.xdotool("search", "--name", "^Lagwell - lab2$").stdout.split()
                time.sleep(0.1)
            self.assertTrue(ids, "no window titled 'Lagwell - lab2'")
            self.assertEqual(self.xdotool("windowfocus", "--sync", ids[0]).returncode, 0)

            # The focus is in the first box.
            self.xdotool("key", "Return")
            time.sleep(1)
            self.assertIsNone(window.poll(), "Enter ended the program")

            self.xdotool("key", "Escape")
            self.assertTrue(wait_until(lambda: window.poll() is not None, 20), "Escape did not end it")
            errors = window.stderr.read()
            self.assertEqual(window.returncode, 0, errors)
            self.assertNotIn("Sanitizer", errors)
        finally:
            if window.poll() is None:
                window.kill()
            window.wait()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
