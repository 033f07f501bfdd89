"""What the end-to-end tests share: the real program on an Xvfb of its own, a private
sound server, and the recordings as ffprobe and ffmpeg read them."""
import glob
import json
import os
import signal
import subprocess
import tempfile
import time
import unittest

PROGRAM = os.environ.get("KIRODA_PROGRAM", "kiroda")
RECORDING_STARTED = 5500  # bytes: the file holds more than its header once packets come
# The main window: where its controls are drawn.
MODE_BUTTONS = {0: (215, 10), 1: (285, 10), 2: (355, 10), 3: (425, 10), 4: (495, 10)}
BUTTON_SIZE = 49
FACE_SPOT = (24, 40)  # on the teal face below every pictogram
STOP, RECORD = (200 + 9, 375 + 8), (230 + 9, 375 + 8)
WHOLE_VIEW = (160, 80, 431, 251)  # x, y, width, height in the window
VIDEO_MODES = (2, 3, 4)


def sanitized():
    """Whether the program is a sanitizer build, which starts graphs several times slower
    and checks for leaks on its way out."""
    libraries = subprocess.run(["ldd", PROGRAM], capture_output=True, text=True).stdout
    return any(name in libraries for name in ("libasan", "libtsan", "libubsan"))


def wait_for(predicate, timeout=30.0, step=0.1):
    """The predicate's first true value, or None when timeout seconds pass first: the
    bounds are generous, for a loaded two-core machine and a sanitizer build."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return None


class Display:
    def __init__(self, size="1024x768"):
        read_fd, write_fd = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size + "x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            self.name = ":" + pipe.readline().strip()

    def run(self, *args):
        env = dict(os.environ, DISPLAY=self.name)
        return subprocess.run(args, env=env, capture_output=True, text=True, timeout=20)

    def windows(self):
        """(id, x, y, width, height) of every mapped window."""
        out = self.run("xdotool", "search", "--onlyvisible", "--name", "Kiroda").stdout.split()
        found = []
        for wid in out:
            geo = self.run("xdotool", "getwindowgeometry", "--shell", wid).stdout
            values = dict(line.split("=", 1) for line in geo.split() if "=" in line)
            found.append((wid, int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])))
        return found

    def grab(self, x, y, width, height):
        """The screen's RGB bytes in the rectangle, row after row."""
        return subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size",
                               f"{width}x{height}", "-i", f"{self.name}+{x},{y}", "-frames:v", "1", "-f",
                               "rawvideo", "-pix_fmt", "rgb24", "-"], capture_output=True, timeout=20).stdout

    def pixel(self, x, y):
        return tuple(self.grab(x, y, 1, 1)[:3])

    def click(self, x, y):
        self.run("xdotool", "mousemove", str(x), str(y), "click", "1")

    def close(self):
        self.server.terminate()
        self.server.wait(5)


class SoundServer:
    """A private PulseAudio with a null sink as speakers and a null source as microphone."""

    def __init__(self, runtime):
        self.env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        script = os.path.join(runtime, "default.pa")
        with open(script, "w") as out:
            out.write("load-module module-native-protocol-unix\n"
                      "load-module module-null-sink sink_name=speakers\n"
                      "load-module module-null-source source_name=microphone\n"
                      "set-default-sink speakers\nset-default-source microphone\n")
        self.server = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "-F", script,
                                        "--log-level=error"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ready = wait_for(lambda: subprocess.run(["pactl", "info"], env=self.env,
                                                capture_output=True).returncode == 0)
        if not ready:
            raise RuntimeError("the private sound server did not start")

    def close(self):
        self.server.terminate()
        self.server.wait(5)


def probe(path):
    """(stream types in order, duration, what ffmpeg says while decoding the whole file)."""
    info = json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type:format=duration",
                                      "-of", "json", path], capture_output=True, text=True, timeout=30).stdout)
    decode = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"], capture_output=True,
                            text=True, timeout=60)
    return ([s["codec_type"] for s in info.get("streams", [])], float(info["format"]["duration"]),
            decode.stderr.strip())


def recorded_length(path):
    """The file's length as ffprobe reads it from the header; None when it has none."""
    info = json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "json",
                                      path], capture_output=True, text=True, timeout=30).stdout or "{}")
    try:
        return float(info["format"]["duration"])
    except (KeyError, ValueError):
        return None


def closed(path):
    """Whether the recording's file has been finished: only then does it know its length."""
    return recorded_length(path) is not None


def started(pattern):
    """The recordings matching pattern whose first packets are in the file."""
    return [path for path in glob.glob(pattern) if os.path.getsize(path) > RECORDING_STARTED]


def still(pattern, seconds=2.0):
    """The files matching pattern, when there are some and none of them grew for seconds:
    a recording that runs grows by every packet."""
    sizes = {path: os.path.getsize(path) for path in glob.glob(pattern)}
    time.sleep(seconds)
    after = {path: os.path.getsize(path) for path in glob.glob(pattern)}
    return list(after) if after and after == sizes else None


class ProgramTest(unittest.TestCase):
    """A test of the real program on a display of its own, with a fresh home and a runtime
    folder of its own; it names no tests itself."""

    def setUp(self):
        self.display = Display()
        self.home = tempfile.TemporaryDirectory()
        runtime = os.path.join(self.home.name, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = dict(os.environ, DISPLAY=self.display.name, HOME=self.home.name,
                        XDG_CONFIG_HOME=os.path.join(self.home.name, ".config"),
                        XDG_CACHE_HOME=os.path.join(self.home.name, ".cache"),
                        XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb",
                        DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + os.path.join(runtime, "no-bus"))
        # The test rig's camera, so the video modes show a live view rather than a message.
        self.env["KIRODA_FAKE_CAMERA"] = "pattern:ball"

    def tearDown(self):
        self.display.close()
        self.home.cleanup()

    def start(self):
        process = subprocess.Popen([PROGRAM], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        main = wait_for(lambda: self.main_window(dismiss_messages=True), timeout=60)
        self.assertIsNotNone(main, "the main window did not appear")
        return process, main

    def main_window(self, dismiss_messages=False):
        main = None
        for wid, x, y, w, h in self.display.windows():
            if (w, h) == (622, 415):
                main = (x, y)
            elif dismiss_messages:  # a message waiting for its OK (no camera, no face detector)
                self.display.run("xdotool", "windowfocus", "--sync", wid, "key", "Return")
        return main

    def windows_of(self, process):
        """(id, name, x, y, width, height) of the program's mapped windows, topmost first."""
        ids = self.display.run("xdotool", "search", "--onlyvisible", "--pid", str(process.pid)).stdout.split()
        tree = self.display.run("xwininfo", "-root", "-children").stdout
        order = [line.split()[0] for line in tree.splitlines() if line.strip().startswith("0x")]
        found = []
        for wid in sorted(ids, key=lambda w: order.index(hex(int(w))) if hex(int(w)) in order else 0):
            geo = self.display.run("xdotool", "getwindowgeometry", "--shell", wid).stdout
            values = dict(line.split("=", 1) for line in geo.split() if "=" in line)
            name = self.display.run("xdotool", "getwindowname", wid).stdout.strip()
            found.append((wid, name, int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])))
        return found

    def popup(self, process):
        menus = [w for w in self.windows_of(process) if w[1] == "Kiroda" and (w[4], w[5]) != (622, 415)]
        return menus[0] if menus else None

    def terminate(self, process):
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(15), 0)

    def select(self, origin, mode):
        bx, by = MODE_BUTTONS[mode]
        self.display.click(origin[0] + bx + BUTTON_SIZE // 2, origin[1] + by + BUTTON_SIZE // 2)
        self.main_window(dismiss_messages=True)

    def shows_live_view(self, origin):
        """Whether the whole view shows a picture: the camera's ball on black, where the
        empty view is black all over."""
        x, y, width, height = WHOLE_VIEW
        view = self.display.grab(origin[0] + x, origin[1] + y, width, height)
        return len(view) == 3 * width * height and view != view[:3] * (width * height)

    def enter(self, origin, mode):
        """Selects the mode and waits until its button looks pressed and, in the video
        modes, its live view is up."""
        self.select(origin, mode)
        self.assertTrue(wait_for(lambda: self.looks_selected(origin) == mode), f"mode {mode} not shown")
        if mode in VIDEO_MODES:
            self.assertTrue(wait_for(lambda: self.shows_live_view(origin)), f"mode {mode} shows no live view")

    def looks_selected(self, origin):
        """The mode whose button shows its pressed face: the one darker face of the five,
        read in one look along their row."""
        left, top = min(MODE_BUTTONS.values())
        width = max(x for x, _ in MODE_BUTTONS.values()) - left + 1
        row = self.display.grab(origin[0] + left + FACE_SPOT[0], origin[1] + top + FACE_SPOT[1], width, 1)
        if len(row) < 3 * width:
            return None
        colours = {m: tuple(row[3 * (x - left):3 * (x - left) + 3]) for m, (x, _) in MODE_BUTTONS.items()}
        darker = [m for m, colour in colours.items()
                  if all(sum(colour) + 30 < sum(other) for n, other in colours.items() if n != m)]
        return darker[0] if len(darker) == 1 else None
