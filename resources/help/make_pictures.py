#!/usr/bin/python3
"""Makes the help guide's pictures from the real program: starts it on an Xvfb server of
its own with the test rig's camera and a private sound server, brings it into each state
the guide shows and takes the window as it is drawn, so the pictures show the window the
user sees.

    resources/help/make_pictures.py BUILD_FOLDER [OUT_FOLDER]

writes window.png (Solo mode), video.png (Video mode, the camera showing a face) and
menu.png (the share menu opened from its button) into OUT_FOLDER (this folder if not
given); the build then packs them into the help file."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
from modes_e2e import Display, SoundServer, wait_for  # noqa: E402

from PIL import Image  # noqa: E402

WINDOW = (622, 415)
MODES = {"Solo": 0, "Video": 2}
SHARE = (560 + 19, 365 + 19)  # the middle of the folder-with-the-plus button
# A face for the camera where the machine has one; else a test picture.
FACE = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png"


class Program:
    def __init__(self, build, mode, work):
        self.display = Display()
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, 0o700, exist_ok=True)
        self.sound = SoundServer(runtime)
        config = os.path.join(work, ".config", "Borvane")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "Kiroda.conf"), "w") as out:
            out.write(f"[General]\nModeState={MODES[mode]}\n")
        env = dict(os.environ, DISPLAY=self.display.name, HOME=work, XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(work, ".config"), XDG_CACHE_HOME=os.path.join(work, ".cache"),
                   QT_QPA_PLATFORM="xcb", GST_PLUGIN_PATH=os.path.join(build, "gst-plugins"),
                   KIRODA_FAKE_CAMERA=self.camera(work), KIRODA_FAKE_CAMERA_SIZE="640x480",
                   DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + os.path.join(runtime, "no-bus"))
        self.process = subprocess.Popen([os.path.join(build, "bin", "kiroda")], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.origin = wait_for(self.window, timeout=60)
        if not self.origin:
            self.close()
            raise RuntimeError("the main window did not appear")

    @staticmethod
    def camera(work):
        if not os.path.exists(FACE):
            return "pattern:smpte"
        # Its top in the camera's 4:3, so the picture is the face undistorted.
        path = os.path.join(work, "face.png")
        Image.open(FACE).convert("RGB").crop((0, 0, 512, 384)).save(path)
        return path

    def windows(self):
        """(id, x, y, width, height) of the program's mapped windows, its menus among them."""
        ids = self.display.run("xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)).stdout.split()
        found = []
        for wid in ids:
            geo = self.display.run("xdotool", "getwindowgeometry", "--shell", wid).stdout
            values = dict(line.split("=", 1) for line in geo.split() if "=" in line)
            found.append((wid, int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])))
        return found

    def window(self):
        for _, x, y, w, h in self.windows():
            if (w, h) == WINDOW:
                return x, y
        return None

    def shot(self, x, y, width, height):
        """The screen's rectangle once two shots in a row agree: the window done painting."""
        last = None
        for _ in range(60):
            data = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                                   f"{width}x{height}", "-i", f"{self.display.name}+{x},{y}", "-frames:v", "1",
                                   "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], capture_output=True, timeout=20).stdout
            if data and data == last:
                return Image.frombytes("RGB", (width, height), data)
            last = data
            subprocess.run(["sleep", "0.5"])
        raise RuntimeError("the window never settled")

    def window_shot(self):
        return self.shot(*self.origin, *WINDOW)

    def menu_shot(self):
        """The share menu opened from its button, with the part of the window around both."""
        x, y = self.origin
        self.window_shot()

        def opened():
            # A click made while the program still starts up is lost: again until answered.
            self.display.run("xdotool", "mousemove", str(x + 5), str(y + 5))
            self.display.click(x + SHARE[0], y + SHARE[1])
            return wait_for(lambda: next((w for w in self.windows() if (w[3], w[4]) != WINDOW), None), timeout=3)
        menu = wait_for(opened, timeout=60)
        if not menu:
            raise RuntimeError("the share menu did not open")
        _, mx, my, mw, mh = menu
        margin = 12
        left = max(0, min(mx, x + SHARE[0] - 25) - margin)
        top = max(0, min(my, y + SHARE[1] - 25) - margin)
        right = max(mx + mw, x + SHARE[0] + 25) + margin
        bottom = max(my + mh, y + SHARE[1] + 25) + margin
        return self.shot(left, top, right - left, bottom - top)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(15)
        self.sound.close()
        self.display.close()


def make(build, out):
    states = (("window.png", "Solo", Program.window_shot), ("video.png", "Video", Program.window_shot),
              ("menu.png", "Solo", Program.menu_shot))
    for name, mode, take in states:
        with tempfile.TemporaryDirectory() as work:
            program = Program(build, mode, work)
            try:
                if mode == "Video":
                    # The camera's first pictures take a moment on a busy machine.
                    subprocess.run(["sleep", "3"])
                take(program).save(os.path.join(out, name), optimize=True)
            finally:
                program.close()
        print("made", os.path.join(out, name))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    make(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else HERE)
