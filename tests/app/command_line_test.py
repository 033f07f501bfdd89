#!/usr/bin/env python3
"""The program's command line, answered without a display: no DISPLAY, no Wayland,
no QT_QPA_PLATFORM, as from a text console or a packaging script."""
import os
import subprocess
import unittest

PROGRAM = os.environ.get("KIRODA_PROGRAM", "kiroda")
VERSION = os.environ["KIRODA_VERSION"]

# arguments, exit code, what the standard output holds, what the standard error holds
CASES = [
    (["--help"], 0, "Usage: kiroda [options]", ""),
    (["-h"], 0, "--version", ""),
    (["--help-all"], 0, "--help", ""),
    (["--version"], 0, f"Kiroda {VERSION}\n", ""),
    (["-v"], 0, f"Kiroda {VERSION}\n", ""),
    # Qt's own options stay accepted beside ours.
    (["-platform", "offscreen", "-style=fusion", "--version"], 0, f"Kiroda {VERSION}", ""),
    (["--bogus"], 2, "", "Unknown option 'bogus'"),
    (["-x"], 2, "", "Unknown option 'x'"),
    (["--version=3"], 2, "", "version"),
    (["somefile.wmv"], 2, "", "Unexpected argument 'somefile.wmv'"),
]


class CommandLineTest(unittest.TestCase):
    def test_answers_without_a_display(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        for arguments, code, out, err in CASES:
            with self.subTest(arguments=arguments):
                done = subprocess.run([PROGRAM, *arguments], env=env, capture_output=True, text=True, timeout=30)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(out, done.stdout)
                self.assertIn(err, done.stderr)
                if code == 2:
                    self.assertIn("Try 'kiroda --help'", done.stderr)
                    self.assertEqual(done.stdout, "")


if __name__ == "__main__":
    unittest.main(verbosity=2)
