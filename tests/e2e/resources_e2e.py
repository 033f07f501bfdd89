#!/usr/bin/python3
"""Runs the real program on its own Xvfb and goes in and out of the Video mode and records
there many times, as a day of use does: what each live view and recording takes (graphs,
their threads and sockets, device lookups, sound server connections) is given back, so
the program's open descriptors and its memory stay where they were after the first round."""
import glob
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import (BUTTON_SIZE, MODE_BUTTONS, RECORD, STOP, ProgramTest, SoundServer, closed,  # noqa: E402
                 sanitized, started, wait_for)

SOLO, CONFERENCE, VIDEO = 0, 1, 2
ROUND_TRIPS = 20 if sanitized() else 50  # Video -> Solo
RECORDINGS = 2
# What may differ between two looks (descriptors, kB): a graph's thread that is still
# ending; after recordings also up to three more of the list's thumbnail threads (each a
# graph and its bus) and the file one is looking at. A live view's graph that was kept
# held four descriptors and about a megabyte, a recording's ten and three megabytes.
SWITCH_MARGIN = (4, 4 * 1024)
RECORDING_MARGIN = (8, 4 * 1024)


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class ResourcesEndToEnd(ProgramTest):
    def folder(self):
        return os.path.join(self.home.name, "Documents", "Kiroda", "Video")

    def button(self, origin, mode):
        x, y = MODE_BUTTONS[mode]
        return origin[0] + x + BUTTON_SIZE // 2, origin[1] + y + BUTTON_SIZE // 2

    def round_trips(self, origin, count):
        """Video -> Solo count times as fast as a hurried user clicks, then Conference:
        once its button shows pressed, every click before it has been handled."""
        clicks = []
        for _ in range(count):
            for mode in (VIDEO, SOLO):
                clicks += ["mousemove", *map(str, self.button(origin, mode)), "click", "1", "sleep", "0.02"]
        self.display.run("xdotool", *clicks)
        self.enter(origin, CONFERENCE)

    def record_and_stop(self, origin):
        pattern = os.path.join(self.folder(), "2*.wmv")
        before = set(glob.glob(pattern))

        def begun():
            # A click made while the window still waits for the last recording's end is
            # dropped: it is made again until a recording starts.
            self.display.click(origin[0] + RECORD[0], origin[1] + RECORD[1])
            return wait_for(lambda: [p for p in started(pattern) if p not in before], timeout=5, step=0.2)

        new = wait_for(begun, timeout=60)
        self.assertTrue(new, "the recording did not start")

        def stopped():
            self.display.click(origin[0] + STOP[0], origin[1] + STOP[1])
            return wait_for(lambda: closed(new[0]), timeout=5, step=0.3)

        self.assertTrue(wait_for(stopped, timeout=60), "the recording did not end")

    def settled(self, process):
        """Descriptors and resident kB once a graph's threads that are still ending are gone."""
        time.sleep(1.0)
        return descriptors(process.pid), resident_kb(process.pid)

    def assert_kept(self, before, after, margin, what):
        self.assertLessEqual(after[0], before[0] + margin[0], f"{after[0] - before[0]} more open descriptors {what}")
        # A sanitizer keeps freed memory aside for a while: its resident size says nothing of leaks.
        if not sanitized():
            self.assertLessEqual(after[1], before[1] + margin[1],
                                 f"{(after[1] - before[1]) // 1024} MB more resident memory {what}")

    def test_video_previews_and_recordings_give_back_what_they_take(self):
        sound = SoundServer(self.env["XDG_RUNTIME_DIR"])
        self.addCleanup(sound.close)
        # One heap for all threads: memory a graph's threads freed is then used again rather
        # than kept in arenas of their own, and the resident size tells what the program holds.
        self.env["MALLOC_ARENA_MAX"] = "1"
        process, origin = self.start()

        # The first round loads what stays loaded: plugins, the camera's and the sound
        # server's device lookups.
        self.enter(origin, VIDEO)
        self.round_trips(origin, 1)
        first = self.settled(process)
        self.round_trips(origin, ROUND_TRIPS)
        self.assert_kept(first, self.settled(process), SWITCH_MARGIN, f"after {2 * ROUND_TRIPS} mode changes")

        # The first recording loads the encoders and starts the list's first thumbnail thread.
        self.enter(origin, VIDEO)
        self.record_and_stop(origin)
        first = self.settled(process)
        for _ in range(RECORDINGS):
            self.record_and_stop(origin)
        self.assert_kept(first, self.settled(process), RECORDING_MARGIN, f"after {RECORDINGS} more recordings")
        self.terminate(process)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
