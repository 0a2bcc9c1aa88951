"""Processes, the X server and input: a Session is a private Xvfb and the
programs started on it, each in a working directory of its own; an App is
one of those programs, its window read with Pillow's screen grab and driven
with xdotool. The outside tools are Xvfb and xdotool (tools/deps.sh).

Keys are xdotool's names ("Right", "space", "h", "F2", "Return"), chords
joined by "+" ("alt+x"). Allegro polls the keys' states, and the game
looks at the arrow keys at its logic steps only while its key gate is open
(every 70 ms), so a press meant for the game is held about 0.1 s.
"""
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from PIL import ImageGrab

import pixels
import places

# xdotool's names of the keys that the tests type by a character of their own.
KEY_NAMES = {".": "period", "/": "slash", "-": "minus", "_": "underscore", " ": "space"}
# The arrow keys by the move letters of solutions and of quibsolve.
ARROW_KEYS = {"L": "Left", "R": "Right", "U": "Up", "D": "Down"}

ALLEGRO_CFG = "[graphics]\ngfx_card = XWIN\n"   # Allegro's windowed X11 driver


def _die_with_parent(sig):
    """A preexec_fn: the child gets `sig` when this process ends, however it
    ends (a ctest time-out kills the test script), so no Xvfb or program is
    left behind."""
    def set_it():
        import ctypes
        ctypes.CDLL(None, use_errno=True).prctl(1, int(sig), 0, 0, 0)   # PR_SET_PDEATHSIG
    return set_it


def _tool(name):
    path = shutil.which(name, path="/usr/bin:/bin") or shutil.which(name)
    if not path:
        raise RuntimeError("e2e harness: %s is not installed (tools/deps.sh installs it)" % name)
    return path


def _split(keys):
    return [k for k in keys.split("+") if k] if keys != "+" else ["plus"]


# ================================================================== X server

class Xvfb:
    """A private Xvfb on a display it chooses itself (-displayfd). Its root
    window shows the classic weave of black and white dots (-retro), which
    reads as no board, no text and no dialog: a screenshot taken as a
    program's window goes away matches nothing."""

    def __init__(self, log):
        self.log = log
        self.proc = None
        self.display = None

    def start(self, timeout=20):
        r, w = os.pipe()
        with open(self.log, "wb") as err:
            try:
                self.proc = subprocess.Popen(
                    [_tool("Xvfb"), "-displayfd", str(w), "-screen", "0", "800x600x24",
                     "-nolisten", "tcp", "-noreset", "-retro"],
                    pass_fds=(w,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=err, preexec_fn=_die_with_parent(signal.SIGTERM))
            finally:
                os.close(w)
        got = b""
        deadline = time.monotonic() + timeout
        try:
            while b"\n" not in got:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise RuntimeError("Xvfb did not report a display within %ss" % timeout)
                if select.select([r], [], [], left)[0]:
                    part = os.read(r, 64)
                    if not part:
                        raise RuntimeError("Xvfb stopped before reporting a display (rc %s)"
                                           % self.proc.poll())
                    got += part
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(r)
        self.display = ":" + got.split(b"\n")[0].decode().strip()
        return self

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None


# ================================================================== programs

class Result:
    """How a program ended: its status, and stdout and stderr as str (UTF-8,
    undecodable bytes replaced)."""

    def __init__(self, status, stdout_bytes, stderr_bytes):
        self.status = status
        self.stdout = stdout_bytes.decode("utf-8", "replace")
        self.stderr = stderr_bytes.decode("utf-8", "replace")

    def __repr__(self):
        return "Result(status=%r, stdout=%r, stderr=%r)" % (self.status, self.stdout, self.stderr)


class App:
    """One program started by a Session: .proc, .workdir (its working
    directory), .window (its X window id, None until found)."""

    def __init__(self, session, proc, workdir, outdir, label):
        self.session = session
        self.proc = proc
        self.workdir = workdir
        self.outdir = outdir
        self.label = label
        self.window = None
        self.area = None
        self.result = None
        self._held = []
        self._shots = 0

    def xdotool(self, *args, check=True):
        """Runs xdotool on the session's display with these arguments (its
        commands may be chained); returns what it printed."""
        out = subprocess.run([_tool("xdotool")] + [str(a) for a in args], env=self.session.xenv,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=30)
        if check and out.returncode != 0:
            raise RuntimeError("xdotool %s: %s" % (" ".join(map(str, args)),
                                                   out.stderr.decode(errors="replace").strip()))
        return out.stdout.decode(errors="replace")

    def running(self):
        return self.proc.poll() is None

    def read_file(self, name):
        """The bytes of the file `name` in the program's working directory."""
        with open(os.path.join(self.workdir, name), "rb") as fh:
            return fh.read()

    # ---------------------------------------------------------- window
    def wait_window(self, timeout=20):
        """Waits for the program's window (class "allegro") to be shown,
        puts the pointer in its middle and gives it the focus."""
        deadline = time.monotonic() + timeout
        while True:
            if not self.running():
                res = self.wait_exit(5)
                raise AssertionError("%s ended (status %s) before its window appeared; stderr: %r"
                                     % (self.label, res.status, res.stderr))
            found = self.xdotool("search", "--onlyvisible", "--classname", "^allegro$",
                                 check=False).split()
            if found:
                # The session's own X server holds only its programs' windows;
                # the newest one is this program's.
                self.window = max(found, key=int)
                break
            if time.monotonic() > deadline:
                self.kill()
                raise AssertionError("%s: no window within %ss" % (self.label, timeout))
            time.sleep(0.05)
        x, y, w, h = self.geometry()
        self.area = (x, y, x + w, y + h)
        self.focus()
        return self.window

    def focus(self):
        x0, y0, x1, y1 = self.area
        self.xdotool("mousemove", "--window", self.window, (x1 - x0) // 2, (y1 - y0) // 2)
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            self.xdotool("windowfocus", self.window, check=False)
            if self.xdotool("getwindowfocus", check=False).strip() == self.window:
                return
            time.sleep(0.02)

    def geometry(self):
        """(x, y, width, height) of the window on the X screen."""
        vals = {}
        for line in self.xdotool("getwindowgeometry", "--shell", self.window).splitlines():
            k, _, v = line.partition("=")
            vals[k.strip()] = v.strip()
        return (int(vals["X"]), int(vals["Y"]), int(vals["WIDTH"]), int(vals["HEIGHT"]))

    # ---------------------------------------------------------- screen
    def screenshot(self):
        """The window as a pixels.Image; RuntimeError once the program ended."""
        if self.area is None:
            raise RuntimeError("no window yet: call wait_window()")
        shot = ImageGrab.grab(bbox=self.area, xdisplay=self.session.display)
        if not self.running():
            raise RuntimeError("%s has ended" % self.label)
        return pixels.Image(shot)

    def save_artifact(self, img, what):
        """Saves `img` as a PNG under BUILD/tests/e2e/artifacts/; its path."""
        self._shots += 1
        safe = "".join(ch if ch.isalnum() or ch in "-_." else "_" for ch in what)[:60]
        path = os.path.join(self.session.artifact_dir(),
                            "%s-%02d-%s.png" % (self.label, self._shots, safe))
        img.save_png(path)
        return path

    def wait_for(self, cond, timeout=10, what=""):
        """Polls screenshots until cond(img) is true and returns that one.
        Fails at once if the program ends meanwhile; at the time-out saves
        the last screenshot (save_artifact) and fails naming `what`."""
        deadline = time.monotonic() + timeout
        last = None
        while True:
            try:
                last = self.screenshot()
            except RuntimeError:
                res = self.wait_exit(5)
                raise AssertionError("%s ended (status %s) while waiting for %s; stdout %r, "
                                     "stderr %r" % (self.label, res.status, what or cond,
                                                    res.stdout, res.stderr)) from None
            if cond(last):
                return last
            if time.monotonic() > deadline:
                raise AssertionError("%s: timed out after %ss waiting for %s; last screenshot: %s"
                                     % (self.label, timeout, what or cond,
                                        self.save_artifact(last, what or "timeout")))
            time.sleep(0.01)

    # ---------------------------------------------------------- keys
    def key_down(self, keys):
        for k in _split(keys):
            self.xdotool("keydown", k)
            self._held.append(k)

    def key_up(self, keys):
        for k in reversed(_split(keys)):
            self.xdotool("keyup", k)
            if k in self._held:
                self._held.remove(k)

    def release_all(self):
        for k in reversed(self._held):
            self.xdotool("keyup", k, check=False)
        self._held = []

    def press(self, keys, hold=0.12):
        """Presses the keys, holds them `hold` seconds and lets go (in the
        reverse order), in one xdotool call: the hold is not lengthened by
        starting a process."""
        ks = _split(keys)
        args = [a for k in ks for a in ("keydown", k)] + ["sleep", hold]
        self.xdotool(*args + [a for k in reversed(ks) for a in ("keyup", k)])

    def type_text(self, text, hold=0.03):
        """Types `text` a key at a time, each held `hold` seconds with as long
        a pause after it, in one xdotool call."""
        args = []
        for ch in text:
            key = KEY_NAMES.get(ch, ch)
            args += ["keydown", key, "sleep", hold, "keyup", key, "sleep", hold]
        self.xdotool(*args)

    def hold(self, keys, until, timeout=10, what=""):
        """Holds the keys down until until(img) is true (as wait_for), then
        lets go; returns that screenshot."""
        self.key_down(keys)
        try:
            return self.wait_for(until, timeout, what or ("while holding %s" % keys))
        finally:
            self.key_up(keys)

    def quit_alt_x(self, timeout=10):
        """Holds Alt+X until the program ends; its Result."""
        self.key_down("alt+x")
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            pass
        finally:
            self.key_up("alt+x")
        return self.wait_exit(5)

    # ---------------------------------------------------------- mouse
    def mouse_move(self, x, y):
        """Moves the pointer to (x, y) of the window."""
        self.xdotool("mousemove", "--window", self.window, int(x), int(y))

    def mouse_down(self, button=1):
        self.xdotool("mousedown", button)

    def mouse_up(self, button=1):
        self.xdotool("mouseup", button)

    def click(self, x, y, button=1, hold=0.12):
        self.xdotool("mousemove", "--window", self.window, int(x), int(y),
                     "mousedown", button, "sleep", hold, "mouseup", button)

    def drag(self, x0, y0, x1, y1, button=1, steps=10, step_hold=0.03):
        """Presses the button at (x0, y0), moves to (x1, y1) in `steps`
        steps of `step_hold` seconds each, and lets go there."""
        args = ["mousemove", "--window", self.window, int(x0), int(y0), "mousedown", button]
        for k in range(1, steps + 1):
            args += ["sleep", step_hold, "mousemove", "--window", self.window,
                     int(x0 + (x1 - x0) * k / steps), int(y0 + (y1 - y0) * k / steps)]
        self.xdotool(*args + ["sleep", step_hold, "mouseup", button])

    # ---------------------------------------------------------- ending
    def _collect(self):
        def read(name):
            with open(os.path.join(self.outdir, name), "rb") as fh:
                return fh.read()
        self.result = Result(self.proc.returncode, read("stdout"), read("stderr"))
        return self.result

    def wait_exit(self, timeout=10):
        """Waits for the program to end and returns its Result; at the
        time-out kills it (only it) and fails."""
        if self.result is not None:
            return self.result
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError("%s did not end within %ss (killed); stdout %r, stderr %r"
                                 % (self.label, timeout, self.result.stdout, self.result.stderr))
        return self._collect()

    def kill(self):
        """Kills this program only (never by name)."""
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        if self.result is None:
            self._collect()

    def close(self):
        if self.running():
            try:
                self.release_all()
            except (RuntimeError, subprocess.SubprocessError):
                pass
        self.kill()


class Session:
    """A private X server and the programs started on it; a context manager
    (open() ... close())."""

    def __init__(self, name=""):
        self.name = name
        self.xvfb = None
        self.tmp = None
        self.display = None
        self.xenv = None
        self.apps = []

    def __enter__(self):
        return self.open()

    def __exit__(self, *exc):
        self.close()

    def open(self):
        """Starts the X server."""
        if self.name:   # screenshots of an earlier failure of the same test go
            shutil.rmtree(self._artifact_path(), ignore_errors=True)
        self.tmp = tempfile.mkdtemp(prefix="quib-e2e-")
        self.xvfb = Xvfb(os.path.join(self.tmp, "xvfb.log")).start()
        self.display = self.xvfb.display
        self.xenv = dict(os.environ, DISPLAY=self.display)
        self.xenv.pop("XAUTHORITY", None)
        return self

    def _artifact_path(self):
        safe = "".join(ch if ch.isalnum() or ch in "-_." else "_" for ch in self.name) or "session"
        return places.in_build("tests", "e2e", "artifacts", safe)

    def artifact_dir(self):
        """BUILD/tests/e2e/artifacts/NAME/: screenshots of failures."""
        d = self._artifact_path()
        os.makedirs(d, exist_ok=True)
        return d

    def start(self, program, args=(), files=None, dat=True, config=True, env=None,
              wait_window=True, timeout=20, folder="work", folder_length=None, prepare=None):
        """Starts `program` ("quib", "quibed" from the build folder, or a path)
        on this X server and returns its App.

        It runs in a working directory of its own, `folder` below a new
        folder of the session's: folder_length, if given, lengthens or
        shortens the last part of `folder` so that the directory's real path
        is that many characters long (the test is skipped when the session's
        folder is too long for it). The directory holds a copy of quib.dat
        (dat=False leaves it out), an allegro.cfg that chooses the windowed
        X11 driver (config=False leaves it out; ALLEGRO and HOME point at the
        directory, so Allegro reads it), and `files` ({"name": str or bytes},
        names may hold folders). prepare(workdir), if given, is called once
        the files are in place, before the program starts. `env` adds to the
        program's environment. wait_window=True waits up to `timeout`
        seconds for the window (App.wait_window); a program that is to stop
        before it opens one is started with wait_window=False."""
        n = len(self.apps) + 1
        label = "%s%d" % (os.path.basename(program), n)
        base = os.path.join(os.path.realpath(self.tmp), "run%d" % n)
        if folder_length is not None:
            head, last = os.path.split(folder)
            pad = folder_length - len(os.path.join(base, head, "")) - len(last)
            if len(last) + pad < 1:
                raise unittest.SkipTest("the session's folder %s is too long for a working "
                                        "directory of %d characters" % (base, folder_length))
            last = (last * (2 + pad // len(last)))[:len(last) + pad]
            folder = os.path.join(head, last)
        workdir = os.path.join(base, folder)
        os.makedirs(workdir)
        if dat:
            shutil.copy(places.in_build("quib.dat"), workdir)
        if config:
            with open(os.path.join(workdir, "allegro.cfg"), "w") as fh:
                fh.write(ALLEGRO_CFG)
        for fname, content in (files or {}).items():
            path = os.path.join(workdir, fname)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as fh:
                fh.write(content.encode() if isinstance(content, str) else content)
        if prepare:
            prepare(workdir)
        exe = program if os.sep in program else places.in_build(program)
        penv = dict(self.xenv, ALLEGRO=workdir, HOME=workdir, **(env or {}))
        with open(os.path.join(base, "stdout"), "wb") as out, \
                open(os.path.join(base, "stderr"), "wb") as err:
            proc = subprocess.Popen([exe] + list(args), cwd=workdir, env=penv,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                    preexec_fn=_die_with_parent(signal.SIGKILL))
        app = App(self, proc, workdir, base, label)
        self.apps.append(app)
        if wait_window:
            app.wait_window(timeout)
        return app

    def close(self):
        try:
            for app in self.apps:
                app.close()
        finally:
            if self.xvfb:
                self.xvfb.stop()
                self.xvfb = None
            if self.tmp:
                shutil.rmtree(self.tmp, ignore_errors=True)
                self.tmp = None
