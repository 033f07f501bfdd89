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

# In German: the program's own texts from its translation, Qt's words ("Options:",
# "Unknown option") from Qt's.
GERMAN = [
    (["--help"], 0, "Nimmt Vorträge und Konferenzen als Ton oder Video auf und macht Fotos.", ""),
    (["--help"], 0, "Optionen:", ""),
    (["--bogus"], 2, "", "Unbekannte Option 'bogus'."),
    (["somefile.wmv"], 2, "", "kiroda: Unerwartetes Argument »somefile.wmv«.\n»kiroda --help« zeigt weitere"),
]


def console(language):
    """A text console's environment in the given language, with no display."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE") and not k.startswith("LC_")}
    env["LANG"] = language
    return env


class CommandLineTest(unittest.TestCase):
    def test_answers_without_a_display(self):
        env = console("C.UTF-8")
        for arguments, code, out, err in CASES:
            with self.subTest(arguments=arguments):
                done = subprocess.run([PROGRAM, *arguments], env=env, capture_output=True, text=True, timeout=30)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(out, done.stdout)
                self.assertIn(err, done.stderr)
                if code == 2:
                    self.assertIn("Try 'kiroda --help'", done.stderr)
                    self.assertEqual(done.stdout, "")

    def test_answers_in_the_users_language(self):
        env = console("de_DE.UTF-8")
        for arguments, code, out, err in GERMAN:
            with self.subTest(arguments=arguments):
                done = subprocess.run([PROGRAM, *arguments], env=env, capture_output=True, text=True, timeout=30)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(out, done.stdout)
                self.assertIn(err, done.stderr)
                # The shell's prompt comes on a line of its own.
                self.assertTrue((done.stdout or "\n").endswith("\n"), done.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
