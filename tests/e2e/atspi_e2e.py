#!/usr/bin/python3
"""The real program as a screen reader sees it over AT-SPI, on a private session bus with
its own accessibility bus (at-spi2-core) and its own Xvfb: names and roles, the current
mode checked, Record pressed while recording, Play named "Pause" while it plays, the
captions as the labels of their buttons, the named views, an open menu in the tree, and a
volume set by value reaching the private sound server."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import modes_e2e  # noqa: E402  (its class is not named here, so its tests do not run twice)

wait_for = modes_e2e.wait_for
Atspi = pyatspi = None  # imported once the private buses are up: they connect on import


def private_buses(runtime):
    """A session bus and, through its launcher, the accessibility bus beside it."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = bus.stdout.readline().strip()
    bus.stdout.close()
    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address, XDG_RUNTIME_DIR=runtime)
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return address, [launcher, bus]


def fresh(accessible):
    """The object as the program says it is now, not as the client last heard of it:
    the test runs no main loop to hear the program's change events."""
    accessible.clear_cache()
    return accessible


def states(accessible):
    return set(fresh(accessible).getState().getStates())


def to_mixer(raw):
    """The sink volume as the window's volume scale of 0..65535 has it."""
    return min((raw * 65535 + 65536 // 2) // 65536, 65535)


class ScreenReaderEndToEnd(unittest.TestCase):
    def setUp(self):
        global Atspi, pyatspi
        self.home = tempfile.TemporaryDirectory()
        self.addCleanup(self.home.cleanup)
        runtime = os.path.join(self.home.name, "runtime")
        os.mkdir(runtime, 0o700)
        address, processes = private_buses(runtime)
        for process in processes:
            self.addCleanup(lambda p=process: (p.terminate(), p.wait(5)))
        self.display = modes_e2e.Display()
        self.addCleanup(self.display.close)
        self.sound = modes_e2e.SoundServer(runtime)
        self.addCleanup(self.sound.close)
        self.env = dict(os.environ, DISPLAY=self.display.name, HOME=self.home.name, XDG_RUNTIME_DIR=runtime,
                        XDG_CONFIG_HOME=os.path.join(self.home.name, ".config"),
                        XDG_CACHE_HOME=os.path.join(self.home.name, ".cache"), QT_QPA_PLATFORM="xcb",
                        DBUS_SESSION_BUS_ADDRESS=address, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                        DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + os.path.join(runtime, "no-bus"))
        self.env.pop("GST_PLUGIN_PATH", None)  # no camera: Solo needs none
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        if pyatspi is None:
            import gi
            gi.require_version("Atspi", "2.0")
            from gi.repository import Atspi as atspi_module
            import pyatspi as pyatspi_module
            Atspi, pyatspi = atspi_module, pyatspi_module

    def start(self):
        process = subprocess.Popen([modes_e2e.PROGRAM], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        window = wait_for(self.window, timeout=60)
        self.assertIsNotNone(window, "the program's window is not on the accessibility bus")
        return process, window

    @staticmethod
    def window():
        desktop = fresh(pyatspi.Registry.getDesktop(0))
        for app in desktop:
            if app is not None and app.name == "Kiroda":
                for child in fresh(app):
                    if child is not None and child.getRoleName() == "dialog" and child.childCount > 20:
                        return child
        return None

    @staticmethod
    def application(window):
        return window.get_application()

    def control(self, window, role, name):
        found = [c for c in fresh(window) if c is not None and c.getRoleName() == role and c.name == name]
        self.assertEqual(len(found), 1, f"{role} {name!r}")
        return found[0]

    @staticmethod
    def press(accessible):
        action = accessible.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Press"))

    def terminate(self, process):
        process.terminate()
        self.assertEqual(process.wait(15), 0)

    def test_what_a_screen_reader_is_told(self):
        folder = os.path.join(self.home.name, "Documents", "Kiroda", "AudioSolo")
        os.makedirs(folder)
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "sine=d=30", "-c:a", "wmav2",
                        os.path.join(folder, "20070305-090407.wma")], check=True, timeout=60)
        process, window = self.start()

        with self.subTest("names and roles"):
            for role, name in [("push button", n) for n in ("Solo", "Conference", "Video", "Video Tracing", "Photo",
                                                            "Backward", "Stop", "Record", "Play", "Forward",
                                                            "Mute", "Volume down", "Volume up", "Settings",
                                                            "Share")] + \
                    [("slider", "Volume"), ("slider", "Position"), ("list", "Recordings")]:
                self.control(window, role, name)
            for view in ("Live picture", "First face", "Second face"):
                self.assertEqual(len([c for c in window if c is not None and c.name == view]), 1, view)

        with self.subTest("the current mode is checked"):
            self.assertIn(pyatspi.STATE_CHECKED, states(self.control(window, "push button", "Solo")))
            self.assertNotIn(pyatspi.STATE_CHECKED, states(self.control(window, "push button", "Video")))

        with self.subTest("the captions label their buttons"):
            solo = self.control(window, "push button", "Solo")
            caption = self.control(window, "label", "Solo")
            labelled_by = [r for r in solo.getRelationSet() if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
            self.assertEqual([r.getTarget(0) for r in labelled_by], [caption])
            label_for = [r for r in caption.getRelationSet() if r.getRelationType() == pyatspi.RELATION_LABEL_FOR]
            self.assertEqual([r.getTarget(0) for r in label_for], [solo])

        with self.subTest("Play is named Pause while it plays"):
            self.press(self.control(window, "push button", "Play"))
            self.assertTrue(wait_for(lambda: any(c is not None and fresh(c).name == "Pause" for c in fresh(window))),
                            "Play kept its name while playing")
            self.press(self.control(window, "push button", "Pause"))
            self.assertTrue(wait_for(lambda: any(c is not None and fresh(c).name == "Play" for c in fresh(window))))
            self.press(self.control(window, "push button", "Stop"))

        with self.subTest("Record is pressed while recording"):
            record = self.control(window, "push button", "Record")
            self.assertNotIn(pyatspi.STATE_PRESSED, states(record))
            self.press(record)
            recordings = os.path.join(folder, "*.wma")
            self.assertTrue(wait_for(lambda: len(modes_e2e.started(recordings)) == 2), "no recording started")
            # Long after the press itself has shown.
            time.sleep(1)
            self.assertIn(pyatspi.STATE_PRESSED, states(record), "Record not pressed while recording")
            # The window takes no command while Record makes it wait: Stop is pressed until answered.
            stop = self.control(window, "push button", "Stop")
            self.assertTrue(wait_for(lambda: self.press(stop) or
                                     wait_for(lambda: pyatspi.STATE_PRESSED not in states(record), timeout=2),
                                     timeout=60, step=0), "Record still pressed after Stop")

        with self.subTest("a volume set by value reaches the speakers"):
            subprocess.run(["pactl", "set-sink-volume", "speakers", "50000"], env=self.sound.env, check=True)
            volume = self.control(window, "slider", "Volume").queryValue()
            volume.currentValue = 2
            self.assertTrue(wait_for(lambda: self.speakers() == 2 * 9362), f"the speakers are at {self.speakers()}")
            self.assertEqual(fresh(self.control(window, "slider", "Volume")).queryValue().currentValue, 2)

        with self.subTest("an open menu is in the tree"):
            application = fresh(self.application(window))
            before = application.childCount
            self.press(self.control(window, "push button", "Share"))

            def menu():
                for child in fresh(application):
                    if child is not None and child.getRoleName() == "popup menu":
                        return child
                return None
            shown = wait_for(menu)
            self.assertIsNotNone(shown, "the share menu is not in the tree")
            self.assertEqual(fresh(application).childCount, before + 1)
            self.assertEqual([item.name for item in fresh(shown)],
                             ["Attach File(s) to Mail", "Upload File(s) to Flickr"])
            self.assertEqual(shown.parent, application)
        self.terminate(process)

    def speakers(self):
        out = subprocess.run(["pactl", "get-sink-volume", "speakers"], env=self.sound.env, capture_output=True,
                             text=True).stdout
        return to_mixer(int(out.split(":")[2].split("/")[0]))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
