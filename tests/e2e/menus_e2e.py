#!/usr/bin/python3
"""Runs the real program on its own Xvfb and uses its menus as a user does: the share
menu attaches the selected recording to a mail (the mail tool is a recording stand-in),
the list's menu deletes it, F1 shows the help where the desktop has no program for it,
and a second start brings the window back to the front."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import PROGRAM, ProgramTest, wait_for  # noqa: E402

SHARE, LIST = (560 + 19, 365 + 19), (11 + 69, 116 + 40)
RECORDING_TOOL = """#!/bin/sh
for argument in "$@"; do printf '%s\\0' "$argument"; done > "$0.log"
"""


class MenusEndToEnd(ProgramTest):
    def tools(self):
        """xdg-email that records its arguments and xdg-mime that knows no program."""
        folder = tempfile.mkdtemp(dir=self.home.name)
        for name, script in (("xdg-email", RECORDING_TOOL), ("xdg-mime", "#!/bin/sh\nexit 0\n")):
            path = os.path.join(folder, name)
            with open(path, "w") as out:
                out.write(script)
            os.chmod(path, 0o755)
        self.env["PATH"] = folder + ":" + self.env["PATH"]
        return folder

    def click_item(self, menu, index, count):
        _, _, x, y, w, h = menu
        self.display.click(x + w // 2, y + h * (2 * index + 1) // (2 * count))

    def test_share_and_list_menus_help_and_second_start(self):
        tools = self.tools()
        folder = os.path.join(self.home.name, "Documents", "Kiroda", "AudioSolo")
        os.makedirs(folder)
        recording = os.path.join(folder, "20070305-090407.wma")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "sine=d=1", "-c:a", "wmav2", recording],
                       check=True, timeout=60)
        self.env.pop("XDG_DATA_HOME", None)  # a new account's: no ~/.local/share yet
        process, origin = self.start()
        self.display.click(origin[0] + LIST[0], origin[1] + LIST[1])

        self.display.click(origin[0] + SHARE[0], origin[1] + SHARE[1])
        menu = wait_for(lambda: self.popup(process))
        self.assertIsNotNone(menu, "the share menu did not open")
        self.assertEqual((menu[2], menu[3] + menu[5]), (origin[0] + SHARE[0], origin[1] + SHARE[1]),
                         "its bottom left corner at the cursor")
        self.click_item(menu, 0, 2)
        log = os.path.join(tools, "xdg-email.log")
        self.assertTrue(wait_for(lambda: os.path.exists(log)), "the mail tool was not started")
        with open(log, "rb") as recorded:
            self.assertEqual(recorded.read().split(b"\0")[:-1],
                             [b"--utf8", b"--attach", recording.encode()])

        self.display.run("xdotool", "mousemove", str(origin[0] + LIST[0]), str(origin[1] + LIST[1]), "click", "3")
        menu = wait_for(lambda: self.popup(process))
        self.assertIsNotNone(menu, "the list's menu did not open")
        self.click_item(menu, 0, 1)
        self.assertTrue(wait_for(lambda: not os.path.exists(recording)), "delete left the recording")
        trashed = os.path.join(self.home.name, ".local", "share", "Trash", "files", os.path.basename(recording))
        self.assertTrue(os.path.exists(trashed), "delete did not move the recording to the home's trash")

        self.display.run("xdotool", "key", "F1")
        help_window = wait_for(lambda: [w for w in self.windows_of(process) if w[1] == "Kiroda Help"])
        self.assertTrue(help_window, "F1 showed no help")

        # Without a window manager only the stacking shows it: the focus follows the
        # desktop's own rules.
        self.display.run("xdotool", "windowraise", help_window[0][0])
        self.assertTrue(wait_for(lambda: self.windows_of(process)[0][1] == "Kiroda Help"))
        second = subprocess.run([PROGRAM], env=self.env, capture_output=True, timeout=20)
        self.assertEqual((second.returncode, second.stderr), (0, b""))
        main = [w for w in self.windows_of(process) if (w[4], w[5]) == (622, 415)][0]
        self.assertTrue(wait_for(lambda: self.windows_of(process)[0][0] == main[0]), "not brought to the front")
        self.terminate(process)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
