#!/usr/bin/env python3
"""The Debian package as `cpack -G DEB` makes it from this build: its name,
its control fields (dependencies worked out from the programs), exactly the
files it installs, no maintainer scripts or configuration files (so that
removing it leaves only the users' settings), a lagwell-cli that runs from
the unpacked files, no error or warning from lintian (and, from a release
build, the distribution's hardening), a desktop entry that
desktop-file-validate has nothing to say about, and a changelog whose
latest entry is this version. Nothing is installed on this machine: the
package is made and unpacked in a temporary folder.

Arguments: the build folder, the project's version, the build type.
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

BUILD, VERSION, BUILD_TYPE = Path(sys.argv[1]).resolve(), sys.argv[2], sys.argv[3]
WORK = Path(tempfile.mkdtemp(prefix="lagwell-package-"))
DEB = WORK / f"lagwell_{VERSION}_amd64.deb"
ROOT = WORK / "root"
FILES = sorted(
    ["usr/bin/lagwell", "usr/bin/lagwell-cli", "usr/share/applications/lagwell.desktop",
     "usr/share/man/man1/lagwell.1.gz", "usr/share/man/man1/lagwell-cli.1.gz",
     "usr/share/bash-completion/completions/lagwell-cli", "usr/share/doc/lagwell/copyright",
     "usr/share/doc/lagwell/changelog.gz"]
    + [f"usr/share/icons/hicolor/{s}x{s}/apps/lagwell.png" for s in (16, 24, 32, 48, 256)])


def run(*command, check=True, **kwargs):
    result = subprocess.run([str(c) for c in command], capture_output=True, text=True, timeout=300, **kwargs)
    assert not check or result.returncode == 0, (command, result.stdout, result.stderr)
    return result.stdout


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        run("cpack", "-G", "DEB", "-B", WORK, "--config", BUILD / "CPackConfig.cmake", cwd=BUILD)
        run("dpkg-deb", "-x", DEB, ROOT)
        run("dpkg-deb", "-e", DEB, WORK / "control")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", DEB, name).strip()

    def test_one_package_by_the_debian_name(self):
        self.assertEqual(sorted(p.name for p in WORK.glob("*.deb")), [DEB.name])

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "lagwell")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Architecture"), "amd64")
        self.assertEqual(self.field("Section"), "net")
        self.assertEqual(self.field("Maintainer"), "Lagwell maintainers <lagwell-maintainers@marlpit-works.org>")
        description = self.field("Description").splitlines()
        self.assertEqual(description[0], "relay an SRT conversation with a set delay and drops")
        self.assertGreater(len(description), 3)

    def test_dependencies_come_from_the_programs_libraries(self):
        depends = {d.split()[0] for d in self.field("Depends").split(", ")}
        for package in ["libc6", "libstdc++6", "libqt6core6", "libqt6widgets6", "libqt6charts6",
                        "qt6-qpa-plugins"]:
            with self.subTest(package):
                self.assertIn(package, depends)

    def test_installs_exactly_its_files(self):
        installed = sorted(str(p.relative_to(ROOT)) for p in ROOT.rglob("*") if not p.is_dir())
        self.assertEqual(installed, FILES)
        # dpkg removes what md5sums lists.
        md5sums = (WORK / "control" / "md5sums").read_text().splitlines()
        self.assertEqual(sorted(line.split(None, 1)[1] for line in md5sums), FILES)

    def test_no_maintainer_scripts_and_no_configuration_files(self):
        # Removal then takes every file the package brought, and the users'
        # settings files, which it never brought, stay.
        self.assertEqual(sorted(p.name for p in (WORK / "control").iterdir()), ["control", "md5sums"])

    def test_lintian_finds_no_error_and_no_warning(self):
        # Its informational tags tell about the hardening; a build without
        # optimisation cannot have fortified calls.
        tags = run("lintian", "--display-info", DEB, check=False).splitlines()
        self.assertEqual([t for t in tags if t.startswith(("E:", "W:"))], [])
        if BUILD_TYPE == "Release":
            self.assertEqual([t for t in tags if "hardening" in t], [])

    def test_desktop_entry_is_valid_without_a_hint(self):
        result = subprocess.run(["desktop-file-validate", ROOT / "usr/share/applications/lagwell.desktop"],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))

    def test_changelog_names_this_version(self):
        changelog = WORK / "changelog"
        changelog.write_bytes(gzip.decompress((ROOT / "usr/share/doc/lagwell/changelog.gz").read_bytes()))
        self.assertEqual(run("dpkg-parsechangelog", "-l", changelog, "-S", "Version").strip(), VERSION)
        self.assertRegex(run("dpkg-parsechangelog", "-l", changelog, "-S", "Maintainer"),
                         re.escape(self.field("Maintainer")))

    def test_unpacked_programs_run(self):
        cli = ROOT / "usr/bin/lagwell-cli"
        self.assertEqual(run(cli, "--version"), f"lagwell-cli {VERSION}\n")
        self.assertIn("--section", run(cli, "--help"))
        self.assertTrue(os.access(ROOT / "usr/bin/lagwell", os.X_OK))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
