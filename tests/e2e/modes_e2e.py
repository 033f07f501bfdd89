#!/usr/bin/python3
"""Runs the real program on its own Xvfb: clicks the mode buttons where they are drawn,
closes the program the way a logout does (SIGTERM) and checks that the mode comes back
at the next start; a second start while one runs ends at once without a window; Record
and Stop in the sound and video modes leave a recording every player can read; a burst
of clicks on Record is answered a wait at a time and does not hold up its end; a Stop made
during Record's wait ends the recording; a recording cut by SIGKILL plays with its true
length after the next start, also when it was started while the start-up mended many
others."""
import glob
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import (PROGRAM, RECORD, STOP, ProgramTest, SoundServer, closed, probe,  # noqa: E402
                 recorded_length, sanitized, started, still, wait_for)


class ModesEndToEnd(ProgramTest):
    def stored_mode(self):
        path = os.path.join(self.home.name, ".config", "Borvane", "Kiroda.conf")
        with open(path) as conf:
            for line in conf:
                if line.startswith("ModeState="):
                    return int(line.split("=", 1)[1])
        return None

    def test_mode_is_remembered_across_a_restart(self):
        process, origin = self.start()
        self.assertEqual(origin, (1024 // 2 - 311, 768 // 2 - 207), "centred by the background's size")
        self.assertEqual(wait_for(lambda: self.looks_selected(origin) == 0 or None), True)
        for mode in (1, 2, 4):
            self.select(origin, mode)
            self.assertTrue(wait_for(lambda: self.looks_selected(origin) == mode), f"mode {mode} not shown")
        self.terminate(process)
        self.assertEqual(self.stored_mode(), 4)

        process, origin = self.start()
        self.assertTrue(wait_for(lambda: self.looks_selected(origin) == 4), "Photo not entered again")
        self.select(origin, 1)
        self.assertTrue(wait_for(lambda: self.looks_selected(origin) == 1))
        process.send_signal(signal.SIGINT)
        self.assertEqual(process.wait(15), 0)
        self.assertEqual(self.stored_mode(), 1)

    def test_sigterm_during_start_up_closes_cleanly(self):
        process = subprocess.Popen([PROGRAM], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        self.assertTrue(wait_for(self.display.windows, timeout=60), "no window appeared")
        self.terminate(process)  # a start-up message may still be open
        self.assertEqual(self.stored_mode(), 0)

    def test_start_up_without_a_session_bus_starts_none(self):
        """A desktop without a session bus: the program does without one rather than
        have dbus-launch start a bus (and leave it running), which it notes under HOME."""
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        process, _ = self.start()
        noted = os.path.join(self.home.name, ".dbus", "session-bus")
        for note in glob.glob(os.path.join(noted, "*")):
            with open(note) as lines:
                for line in lines:
                    if line.startswith("DBUS_SESSION_BUS_PID="):
                        self.addCleanup(os.kill, int(line.split("=", 1)[1]), signal.SIGTERM)
        self.terminate(process)
        self.assertFalse(os.path.exists(noted), "a session bus was started")

    def test_record_and_stop_leave_a_readable_recording(self):
        sound = SoundServer(self.env["XDG_RUNTIME_DIR"])
        self.addCleanup(sound.close)
        process, origin = self.start()
        cases = [(0, "AudioSolo", "wma", ["audio"]), (2, "Video", "wmv", ["audio", "video"])]
        for mode, folder, extension, streams in cases:
            with self.subTest(folder=folder):
                self.enter(origin, mode)
                self.click_record(origin)
                pattern = os.path.join(self.home.name, "Documents", "Kiroda", folder, "*." + extension)
                self.assertTrue(wait_for(lambda: started(pattern)), "the recording did not start")
                time.sleep(2)  # the length to record

                def stopped():
                    # Stop is made again until the recording is closed (a sanitizer
                    # build's Record takes seconds).
                    self.display.click(origin[0] + STOP[0], origin[1] + STOP[1])
                    found = glob.glob(pattern)
                    return wait_for(lambda: found if found and closed(found[0]) else None,
                                    timeout=10 if sanitized() else 3, step=0.3)

                files = wait_for(stopped, timeout=90)
                self.assertIsNotNone(files, "no recording closed")
                self.assertEqual(len(files), 1)
                types, duration, errors = probe(files[0])
                self.assertEqual(types, streams)
                # The 2 s recorded, and the time Stop took to be answered.
                self.assertGreater(duration, 1.5)
                self.assertLess(duration, 12.0 if sanitized() else 4.5)
                self.assertEqual(errors, "")
        self.terminate(process)

    def test_stop_made_during_records_wait_ends_the_recording(self):
        sound = SoundServer(self.env["XDG_RUNTIME_DIR"])
        self.addCleanup(sound.close)
        process, origin = self.start()
        for mode, folder, extension in ((0, "AudioSolo", "wma"), (2, "Video", "wmv")):
            with self.subTest(folder=folder):
                self.enter(origin, mode)
                pattern = os.path.join(self.home.name, "Documents", "Kiroda", folder, "*." + extension)
                # One Stop, made while Record still has the window waiting: it is handled
                # once the wait is over and closes the recording.
                self.click_record(origin)
                time.sleep(0.3)
                self.display.click(origin[0] + STOP[0], origin[1] + STOP[1])
                files = wait_for(lambda: still(pattern), timeout=30)
                self.assertIsNotNone(files, "the recording goes on after its Stop")
                self.assertEqual(len(files), 1)
                _, duration, errors = probe(files[0])
                # The wait and the time Stop took to be answered; a running sound file
                # grows and ffprobe guesses its length from its size.
                self.assertLess(duration, 12.0 if sanitized() else 4.5)
                self.assertEqual(errors, "")
        self.terminate(process)

    def burst(self, origin, clicks=100):
        """Clicks Record as fast as a user hammering it, about 100 clicks in 2 s."""
        self.display.run("xdotool", "mousemove", str(origin[0] + RECORD[0]), str(origin[1] + RECORD[1]),
                         "click", "--repeat", str(clicks), "--delay", "20", "1")

    def test_a_burst_of_record_clicks_replays_a_wait_at_a_time_and_sigterm_ends_at_once(self):
        sound = SoundServer(self.env["XDG_RUNTIME_DIR"])
        self.addCleanup(sound.close)
        process, origin = self.start()
        self.enter(origin, 2)
        pattern = os.path.join(self.home.name, "Documents", "Kiroda", "Video", "*.wmv")

        # Clicks made while Record makes the window wait are answered after it, each in
        # its turn: four clicks start and stop two recordings, a second's wait apart.
        began = time.monotonic()
        self.burst(origin, clicks=4)
        files = wait_for(lambda: len(glob.glob(pattern)) == 2 and still(pattern), timeout=60)
        self.assertIsNotNone(files, f"the clicks were not all answered: {glob.glob(pattern)}")
        self.assertGreater(time.monotonic() - began, 3.0, "the clicks were answered without the waits")
        for path in files:
            with self.subTest(path=os.path.basename(path)):
                self.assertEqual(probe(path)[2], "")
        for path in files:
            os.remove(path)

        # A logout in the middle of a burst: the program ends within 2 s, cleanly, and
        # every recording it made is whole. A sanitizer build may still be building the
        # graph of the last click when the signal comes (seconds there).
        self.enter(origin, 2)
        self.burst(origin)
        started = time.monotonic()
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(30), 0)
        self.assertLess(time.monotonic() - started, 15.0 if sanitized() else 2.0)
        files = glob.glob(os.path.join(self.home.name, "Documents", "Kiroda", "Video", "*.wmv"))
        self.assertTrue(files, "no recording")
        self.assertLessEqual(len(files), 10, "more clicks were answered than their waits allow")
        for path in files:
            with self.subTest(path=os.path.basename(path)):
                types, duration, errors = probe(path)
                self.assertEqual(types, ["audio", "video"])
                self.assertGreater(duration, 0.0)
                self.assertEqual(errors, "")

    def click_record(self, origin):
        self.display.click(origin[0] + RECORD[0], origin[1] + RECORD[1])

    def test_a_recording_cut_by_sigkill_is_mended_at_the_next_start(self):
        sound = SoundServer(self.env["XDG_RUNTIME_DIR"])
        self.addCleanup(sound.close)
        folders = {0: "AudioSolo", 2: "Video"}
        cut = {}
        for mode, folder in folders.items():
            process, origin = self.start()
            self.enter(origin, mode)
            self.click_record(origin)
            # Five seconds of recording from when its first packet is in the file: a
            # sanitizer build takes a while to start the devices.
            pattern = os.path.join(self.home.name, "Documents", "Kiroda", folder, "*.wm?")
            files = wait_for(lambda: started(pattern))
            self.assertIsNotNone(files, folder)
            self.assertEqual(len(files), 1, folder)
            time.sleep(5)  # the length to record
            process.kill()
            process.wait(15)
            cut[folder] = files[0]
        process, _ = self.start()
        for folder, path in cut.items():
            with self.subTest(folder=folder):
                duration = wait_for(lambda: recorded_length(path), timeout=60)
                self.assertIsNotNone(duration, "the cut recording has no length")
                self.assertGreaterEqual(duration, 4.0)
                self.assertLessEqual(duration, 6.0)
                self.assertEqual(probe(path)[2], "")
        self.terminate(process)

    def test_a_recording_started_during_the_start_up_mending_is_left_to_its_writer(self):
        """Many recordings a killed program left in Solo's folder, and Record pressed in
        Video as soon as the window shows it: stopped, the new recording is whole; killed,
        it is mended at the next start. No left-over recording is lost."""
        sound = SoundServer(self.env["XDG_RUNTIME_DIR"])
        self.addCleanup(sound.close)
        kiroda = os.path.join(self.home.name, "Documents", "Kiroda")
        process, origin = self.start()
        self.enter(origin, 0)
        self.click_record(origin)
        cut = wait_for(lambda: started(os.path.join(kiroda, "AudioSolo", "*.wma")))
        self.assertIsNotNone(cut)
        time.sleep(2)
        process.kill()
        process.wait(15)
        left_over = 2000
        for i in range(left_over):
            shutil.copyfile(cut[0], os.path.join(kiroda, "AudioSolo", f"20070305-{i:06d}.wma"))
        os.remove(cut[0])
        video = os.path.join(kiroda, "Video", "*.wmv")
        for kill in (False, True):
            with self.subTest(kill=kill):
                with open(os.path.join(self.env["XDG_CONFIG_HOME"], "Borvane", "Kiroda.conf"), "w") as conf:
                    conf.write("[General]\nModeState=2\n")
                process, origin = self.start()
                self.assertTrue(wait_for(lambda: self.shows_live_view(origin)), "Video shows no live view")
                self.click_record(origin)
                files = wait_for(lambda: started(video), timeout=60)
                self.assertIsNotNone(files, "the recording did not start")
                time.sleep(3)  # the length to record
                if kill:
                    process.kill()
                    process.wait(15)
                    process, _ = self.start()
                else:
                    self.display.click(origin[0] + STOP[0], origin[1] + STOP[1])
                self.assertIsNotNone(wait_for(lambda: closed(files[0]), timeout=60), "the recording has no length")
                self.assertEqual(len(glob.glob(video)), 1)
                types, duration, errors = probe(files[0])
                self.assertEqual(types, ["audio", "video"])
                self.assertGreater(duration, 2.0)
                self.assertEqual(errors, "")
                self.terminate(process)
                os.remove(files[0])
        solo = glob.glob(os.path.join(kiroda, "AudioSolo", "*.wma"))
        self.assertEqual(len(solo), left_over)
        for path in solo[::400]:
            self.assertIsNotNone(recorded_length(path), path)

    def test_second_start_ends_at_once_without_a_window(self):
        first, _ = self.start()
        before = len(self.display.windows())
        started = time.monotonic()
        second = subprocess.run([PROGRAM], env=self.env, capture_output=True, timeout=20)
        self.assertEqual(second.returncode, 0)
        self.assertLess(time.monotonic() - started, 5)
        self.assertEqual(second.stderr, b"")
        self.assertEqual(len(self.display.windows()), before)
        self.terminate(first)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
