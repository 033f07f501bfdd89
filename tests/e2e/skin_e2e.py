#!/usr/bin/python3
"""The whole window as the real program draws it on its own Xvfb, at 1x and at 2x
(QT_SCALE_FACTOR=2), against reference screenshots kept beside this script. The window
is taken in a state nothing else decides: a fresh home (Solo, no recordings), no camera,
a private sound server (not muted). KIRODA_UPDATE_REFERENCE=1 writes new references."""
import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image, ImageChops

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import PROGRAM, Display, SoundServer, wait_for  # noqa: E402

REFERENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reference")
WINDOW = (622, 415)
# The volume slider's thumb stands where the sound server's volume puts it.
MASKED = [(380, 375, 90, 20)]
PAINTED = (155, 60)       # a pixel of the background, grey once the window is painted
CHANNEL_TOLERANCE = 40    # a pixel differs when a channel is off by more than this
DIFFERING_SHARE = 0.002   # and at most this share of the window's pixels may differ


class SkinScreenshot(unittest.TestCase):
    def shoot(self, scale):
        size = f"{1024 * scale}x{768 * scale}"
        display = Display(size)
        self.addCleanup(display.close)
        home = tempfile.TemporaryDirectory()
        self.addCleanup(home.cleanup)
        runtime = os.path.join(home.name, "runtime")
        os.mkdir(runtime, 0o700)
        sound = SoundServer(runtime)
        self.addCleanup(sound.close)
        env = dict(os.environ, DISPLAY=display.name, HOME=home.name, XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(home.name, ".config"), XDG_CACHE_HOME=os.path.join(home.name, ".cache"),
                   QT_QPA_PLATFORM="xcb", QT_SCALE_FACTOR=str(scale),
                   DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + os.path.join(runtime, "no-bus"))
        env.pop("GST_PLUGIN_PATH", None)  # no camera
        process = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        width, height = WINDOW[0] * scale, WINDOW[1] * scale

        def window():
            for _, x, y, w, h in display.windows():
                if (w, h) == (width, height):
                    return x, y
            return None
        origin = wait_for(window, timeout=40)
        self.assertIsNotNone(origin, "the main window did not appear")
        path = os.path.join(home.name, "shot.png")

        def grab():
            subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0",
                            "-video_size", f"{width}x{height}", "-i", f"{display.name}+{origin[0]},{origin[1]}",
                            "-frames:v", "1", path], check=True, timeout=30)
            return Image.open(path).convert("RGB")
        # The window is done painting when its skin shows and two shots in a row agree.
        shots = [grab()]

        def settled():
            shots.append(grab())
            painted = shots[-1].getpixel((PAINTED[0] * scale, PAINTED[1] * scale)) == (247, 247, 247)
            return painted and ImageChops.difference(shots[-1], shots[-2]).getbbox() is None
        self.assertTrue(wait_for(settled, timeout=40, step=0.3), "the window never finished painting")
        return shots[-1]

    def compare(self, scale):
        shot = self.shoot(scale)
        for x, y, w, h in MASKED:
            shot.paste((255, 0, 255), (x * scale, y * scale, (x + w) * scale, (y + h) * scale))
        reference = os.path.join(REFERENCE, f"window-{scale}x.png")
        if os.environ.get("KIRODA_UPDATE_REFERENCE") == "1":
            os.makedirs(REFERENCE, exist_ok=True)
            shot.save(reference)
            return
        expected = Image.open(reference).convert("RGB")
        self.assertEqual(shot.size, expected.size)
        difference = ImageChops.difference(shot, expected)
        channels = difference.split()
        differing = 0
        for y in range(0, shot.size[1]):
            for x in range(0, shot.size[0]):
                if max(c.getpixel((x, y)) for c in channels) > CHANNEL_TOLERANCE:
                    differing += 1
        share = differing / (shot.size[0] * shot.size[1])
        if share > DIFFERING_SHARE:
            failed = os.path.join(tempfile.gettempdir(), f"kiroda-window-{scale}x.png")
            shot.save(failed)
            self.fail(f"{share:.2%} of the window differs from {reference}; this run's window is in {failed}")

    def test_window_at_1x(self):
        self.compare(1)

    def test_window_at_2x(self):
        self.compare(2)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
