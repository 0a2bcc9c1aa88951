"""End-to-end test harness for Quib: runs the real programs (quib, quibed) in
a private Xvfb, drives them with xdotool and looks at them with screenshots.

Python 3 standard library only; the outside tools are Xvfb, xdotool and
ImageMagick (import, convert), which tools/deps.sh installs.

Running a test script
---------------------
    /usr/bin/python3 tests/e2e/test_x.py BUILD_DIR [unittest arguments...]

BUILD_DIR is the build folder holding quib, quibed, quib.dat, data/art/ and
tests/e2e/allegro_font.txt (written by the build). Without it the
environment variable QUIB_BUILD_DIR is used, else ./build. Anything after
BUILD_DIR goes to unittest (a TestCase or test name, -v, ...). ctest runs
each script through the CMake function in tests/e2e/CMakeLists.txt:

    quib_e2e_test(NAME SCRIPT [UNITTEST_ARGS...])
    e.g. quib_e2e_test(e2e_editor_save test_editor_save.py SaveTest)

which passes the build folder, labels the test "e2e", and runs it in the
build folder. Tests may run in parallel: each Session has its own Xvfb and
each program its own temporary working directory.

Writing a test (no fixed sleeps: wait for what the screen shows)
--------------
    import os, sys
    sys.dont_write_bytecode = True        # no __pycache__ in the source tree
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import harness
    from harness import WHITE, BLACK

    class MyTest(harness.E2ETestCase):
        def test_something(self):
            app = self.start("quib", ["t.qib"], files={"t.qib": text})
            app.wait_for(lambda img: img.read_text(10, 450, 8) == "Level: 1")
            app.hold("Right", until=lambda img: self.board(img)[5][6] == "!")
            app.press("alt+x")                # or app.quit_alt_x()
            res = app.wait_exit(10)
            self.assertEqual(res.status, 0)
            self.assertEqual(res.stdout, "...")

    if __name__ == "__main__":
        harness.main()

E2ETestCase (a unittest.TestCase)
  self.session        the test's Session (its own Xvfb, started in setUp,
                      stopped with every program in cleanup)
  self.build          the build folder (absolute path)
  self.start(program, args=(), files=None, dat=True, config=True,
             wait_window=True, timeout=20, folder="work", prepare=None)
             -> App                                     (= session.start)
  self.board(img) / self.cell_code(img, x, y)          (see Tiles below)
  self.assertText(img, x, y, text, colour=WHITE, centre=False)

Session(build_dir, name="")     context manager (open() ... close()): the X server
  .display            the X display, e.g. ":3"
  .start(program, args=(), files=None, dat=True, config=True, env=None,
         wait_window=True, timeout=20, folder="work", prepare=None) -> App
      program: "quib", "quibed" (taken from the build folder) or a path.
      Runs it in a fresh temporary working directory holding, unless told
      otherwise, a copy of quib.dat (dat=False leaves it out) and an
      allegro.cfg selecting the windowed X11 driver (config=False leaves it
      out); files={"name": str or bytes} adds files there. ALLEGRO and HOME
      point at that directory, so Allegro reads that allegro.cfg.
      wait_window=True waits (up to timeout) for the program's window, puts
      the pointer in its middle and gives it the focus; set it False for a
      program that is expected to stop before it opens a window.
      folder: the working directory's path below the run's own folder, e.g.
      "a/deep/folder" (default "work"); prepare(workdir), if given, is
      called once the files are in place, before the program starts (to
      make links, FIFOs, locked folders ...).

App (one running program)
  .proc, .workdir, .window (X window id as a string, None before found)
  .wait_window(timeout=20)        find the window (class "allegro"), focus it
  .focus()                        pointer over the window + input focus
  .geometry() -> (x, y, width, height) of the window
  .running() -> bool
  .screenshot() -> Image          the 640x480 window, RGB
  .wait_for(cond, timeout=10, what="") -> Image
      Polls screenshots until cond(img) is truthy and returns that
      screenshot (cond's value is kept in .last_value).
      On time-out: saves the last screenshot as a PNG under
      BUILD/tests/e2e/artifacts/ and raises AssertionError (with `what`).
      Also fails at once if the program ends while waiting.
  .key_down(keys) / .key_up(keys)  keys: xdotool names, "+"-joined chords:
                                   "Right", "space", "h", "alt+x", "F2", ...
  .press(keys, hold=0.12)         down, hold `hold` seconds, up (reverse
                                   order for chords). Allegro polls key
                                   states: the game looks at arrow keys only
                                   every ~70 ms (logic at 50 Hz), so hold a
                                   key at least ~0.1 s to be seen.
  .hold(keys, until, timeout=10, what="") -> Image (as wait_for)
      Holds the keys down until until(img) holds (wait_for), then releases.
  .quit_alt_x(timeout=10) -> Result   holds Alt+X until the program ends
  .mouse_move(x, y)               window coordinates
  .mouse_down(button=1) / .mouse_up(button=1)
  .click(x, y, button=1, hold=0.12)
  .drag(x0, y0, x1, y1, button=1, steps=10, step_hold=0.03)
  .wait_exit(timeout=10) -> Result(status, stdout, stderr)
      Waits for the program to end; on time-out kills it (only it) and
      raises AssertionError. stdout/stderr are str (UTF-8, undecoded bytes
      replaced) and also .stdout_bytes/.stderr_bytes.
  .kill()                         kills this program only (never by name)
  .release_all()                  lets go of every key still held
  .save_artifact(img, what) -> path of a PNG under BUILD/tests/e2e/artifacts/

Image (RGB pixels; x to the right, y downwards)
  .width, .height, .pixel(x, y) -> (r, g, b)
  .crop(x, y, w, h) -> Image      .cell(cx, cy) -> the 40x40 board cell
  .colours(x=0, y=0, w=None, h=None) -> collections.Counter of (r, g, b)
  .count(colour, x=0, y=0, w=None, h=None, tol=8) -> int
  .bbox(colour, x=0, y=0, w=None, h=None, tol=8) -> (x0, y0, x1, y1) | None
      inclusive bounds of the pixels of that colour in the region
  .diff(other, tol=8) -> number of differing pixels (same size images)
  .same(other, tol=8) -> bool
  .read_text(x, y, n, colour=WHITE, tol=8) -> str
      reads n 8x8 character cells starting at (x, y) against Allegro's own
      font; a cell with ink of that colour matching no glyph reads "?", a
      cell without ink " "; trailing blanks are stripped.
  .read_line(y, colour=WHITE, x0=0, x1=640, tol=8) -> str
      finds the text in rows y..y+7 at whatever x it starts (tries the 8
      alignments) and returns it without leading/trailing blanks.
  .text_at(x, y, text, colour=WHITE, centre=False, tol=8) -> bool
      True when exactly that text's glyph pixels are in that colour in its
      box. centre=True: x is the centre, as textprintf_centre (x - 4*len).
  .save_png(path)
  Image.from_ppm(bytes), Image.from_file(path)  (any format ImageMagick reads)

Tiles and board (game screen: 16 x 11 cells of 40x40, status strip y>=440)
  tiles(build) -> {code: Image} for tile codes 1..8 (data/art/tileN.bmp)
  cell_code(img, x, y, build) -> 0 (all black) .. 8, or None (no match)
  board(img, build) -> list of 11 strings of 16 characters in the level
      source legend ".#!?*^v<>" (codes 0..8), "~" for an unknown cell
  builtin_level(n, build) -> rows of built-in level n (1..15)
  status_lines(img) -> ("Level: 1", " Time: 0") as read in the strip
  level_number(img), time_seconds(img) -> int or None (not readable)
  level_text(rows) -> the 176-char level text from 11 rows of 16 legend
      characters (column after column: char k is cell x=k//11, y=k%11);
      rows_from_level_text(text) is the inverse
  LEGEND = ".#!?*^v<>"
  font() -> Font: Allegro's 8x8 font; font().rows(text) the ink bit rows

Lower level: Xvfb(size="800x600x24").start() / .stop() / .display

Colours: BLACK, WHITE: game palette colours 0 and 1, read when harness is
  imported from BUILD_DIR/data/art/gamepal.bmp (BUILD_DIR from the script's
  first argument, else QUIB_BUILD_DIR, else ./build); palette(name) -> 256
  RGB tuples of data/art/gamepal.bmp or helppal.bmp; game_colour(i).
"""

import collections
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

SCREEN_W, SCREEN_H = 640, 480
TILE = 40
MAP_W, MAP_H = 16, 11
STATUS_Y = 440
LEGEND = ".#!?*^v<>"
BLACK = (0, 0, 0)         # game palette colour 0 (set from the build below)
WHITE = (255, 255, 255)   # game palette colour 1 (set from the build below)

ALLEGRO_CFG = "[graphics]\ngfx_card = XWIN\n"

_BUILD_DIR = None
# A test script is run as "SCRIPT BUILD_DIR ...": take the folder at once, so
# that the colours below come from its palette.
if len(sys.argv) > 1 and not sys.argv[1].startswith("-") and os.path.isdir(sys.argv[1]):
    _BUILD_DIR = os.path.abspath(sys.argv[1])


def build_dir():
    """The build folder of this run (absolute)."""
    global _BUILD_DIR
    if _BUILD_DIR is None:
        _BUILD_DIR = os.path.abspath(os.environ.get("QUIB_BUILD_DIR", "build"))
    return _BUILD_DIR


def _die_with_parent(sig):
    """A preexec_fn: the child gets `sig` when this process ends, however it
    ends (a ctest time-out kills the test script), so no Xvfb or program is
    left behind."""
    def set_it():
        try:
            import ctypes
            libc = ctypes.CDLL(None, use_errno=True)
            libc.prctl(1, int(sig), 0, 0, 0)   # PR_SET_PDEATHSIG
        except Exception:
            pass
    return set_it


def _tool(name):
    for d in ("/usr/bin", "/bin"):
        p = os.path.join(d, name)
        if os.access(p, os.X_OK):
            return p
    p = shutil.which(name)
    if not p:
        raise RuntimeError("e2e harness: %s is not installed (tools/deps.sh installs it)" % name)
    return p


# ================================================================== images

class Image:
    """An RGB picture: rows top to bottom, 3 bytes a pixel."""

    def __init__(self, width, height, data):
        self.width = width
        self.height = height
        self.data = bytes(data)
        if len(self.data) != width * height * 3:
            raise ValueError("image data of %d bytes for %dx%d" % (len(self.data), width, height))

    # ---------------------------------------------------------- reading
    @classmethod
    def from_ppm(cls, blob):
        """Parses a binary PPM (P6), maxval 255 or 65535."""
        pos = 0
        fields = []
        while len(fields) < 4:
            while pos < len(blob) and blob[pos:pos + 1].isspace():
                pos += 1
            if blob[pos:pos + 1] == b"#":
                while pos < len(blob) and blob[pos:pos + 1] != b"\n":
                    pos += 1
                continue
            start = pos
            while pos < len(blob) and not blob[pos:pos + 1].isspace():
                pos += 1
            if start == pos:
                raise ValueError("truncated PPM header")
            fields.append(blob[start:pos])
        pos += 1   # the single white-space character after maxval
        if fields[0] != b"P6":
            raise ValueError("not a binary PPM: %r" % fields[0])
        w, h, maxval = int(fields[1]), int(fields[2]), int(fields[3])
        raw = blob[pos:]
        if maxval < 256:
            need = w * h * 3
            if len(raw) < need:
                raise ValueError("truncated PPM data")
            data = raw[:need]
            if maxval != 255:
                data = bytes(v * 255 // maxval for v in data)
        else:
            need = w * h * 6
            if len(raw) < need:
                raise ValueError("truncated PPM data")
            vals = struct.unpack(">%dH" % (w * h * 3), raw[:need])
            data = bytes((v * 255 + maxval // 2) // maxval for v in vals)
        return cls(w, h, data)

    @classmethod
    def from_file(cls, path):
        """Any picture ImageMagick reads, as RGB (alpha flattened on black)."""
        out = subprocess.run([_tool("convert"), path, "-background", "black", "-alpha", "remove",
                              "-depth", "8", "ppm:-"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        if out.returncode != 0:
            raise RuntimeError("convert %s: %s" % (path, out.stderr.decode(errors="replace")))
        return cls.from_ppm(out.stdout)

    # ---------------------------------------------------------- pixels
    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        d = self.data
        return (d[i], d[i + 1], d[i + 2])

    def _region(self, x, y, w, h):
        if w is None:
            w = self.width - x
        if h is None:
            h = self.height - y
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + w), min(self.height, y + h)
        return x0, y0, max(x0, x1), max(y0, y1)

    def crop(self, x, y, w, h):
        x0, y0, x1, y1 = self._region(x, y, w, h)
        rows = [self.data[(r * self.width + x0) * 3:(r * self.width + x1) * 3] for r in range(y0, y1)]
        return Image(x1 - x0, y1 - y0, b"".join(rows))

    def cell(self, cx, cy):
        return self.crop(cx * TILE, cy * TILE, TILE, TILE)

    def _pixels(self, x=0, y=0, w=None, h=None):
        x0, y0, x1, y1 = self._region(x, y, w, h)
        d, W = self.data, self.width
        for r in range(y0, y1):
            base = r * W * 3
            for c in range(x0, x1):
                i = base + c * 3
                yield c, r, (d[i], d[i + 1], d[i + 2])

    def colours(self, x=0, y=0, w=None, h=None):
        return collections.Counter(p for _, _, p in self._pixels(x, y, w, h))

    colors = colours

    def count(self, colour, x=0, y=0, w=None, h=None, tol=8):
        return sum(1 for _, _, p in self._pixels(x, y, w, h) if _near(p, colour, tol))

    def bbox(self, colour, x=0, y=0, w=None, h=None, tol=8):
        xs, ys = [], []
        for c, r, p in self._pixels(x, y, w, h):
            if _near(p, colour, tol):
                xs.append(c)
                ys.append(r)
        if not xs:
            return None
        return (min(xs), min(ys), max(xs), max(ys))

    def diff(self, other, tol=8):
        if (self.width, self.height) != (other.width, other.height):
            raise ValueError("images of different sizes")
        a, b = self.data, other.data
        if a == b:
            return 0
        n = 0
        for i in range(0, len(a), 3):
            if (abs(a[i] - b[i]) > tol or abs(a[i + 1] - b[i + 1]) > tol
                    or abs(a[i + 2] - b[i + 2]) > tol):
                n += 1
        return n

    def same(self, other, tol=8):
        return self.diff(other, tol) == 0

    # ---------------------------------------------------------- text
    def _ink_rows(self, x, y, w, h, colour, tol):
        """Bit rows of the pixels of `colour` in the box; bit w-1 = leftmost."""
        rows = []
        for r in range(y, y + h):
            bits = 0
            for c in range(x, x + w):
                bits <<= 1
                if 0 <= c < self.width and 0 <= r < self.height and _near(self.pixel(c, r), colour, tol):
                    bits |= 1
            rows.append(bits)
        return tuple(rows)

    def read_text(self, x, y, n, colour=None, tol=8):
        colour = WHITE if colour is None else colour
        f = font()
        out = []
        for k in range(n):
            rows = self._ink_rows(x + k * f.width, y, f.width, f.height, colour, tol)
            if not any(rows):
                out.append(" ")
            else:
                out.append(f.by_rows.get(rows, "?"))
        return "".join(out).rstrip()

    def read_line(self, y, colour=None, x0=0, x1=SCREEN_W, tol=8):
        colour = WHITE if colour is None else colour
        f = font()
        box = self.bbox(colour, x0, y, x1 - x0, f.height, tol)
        if box is None:
            return ""
        best = None
        for off in range(f.width):
            start = box[0] - off
            n = (box[2] - start) // f.width + 1
            s = self.read_text(start, y, n, colour, tol).strip()
            bad = s.count("?")
            if best is None or bad < best[0]:
                best = (bad, s)
            if bad == 0:
                break
        return best[1]

    def text_at(self, x, y, text, colour=None, centre=False, tol=8):
        colour = WHITE if colour is None else colour
        f = font()
        if centre:
            x -= len(text) * f.width // 2
        want = f.rows(text)
        got = self._ink_rows(x, y, len(text) * f.width, f.height, colour, tol)
        return want == got

    # ---------------------------------------------------------- output
    def to_ppm(self):
        return b"P6\n%d %d\n255\n" % (self.width, self.height) + self.data

    def save_png(self, path):
        raw = b"".join(b"\0" + self.data[r * self.width * 3:(r + 1) * self.width * 3]
                       for r in range(self.height))

        def chunk(kind, body):
            c = struct.pack(">I", len(body)) + kind + body
            return c + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

        png = (b"\x89PNG\r\n\x1a\n"
               + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
        with open(path, "wb") as fh:
            fh.write(png)


def _near(p, q, tol):
    return abs(p[0] - q[0]) <= tol and abs(p[1] - q[1]) <= tol and abs(p[2] - q[2]) <= tol


# ================================================================== font

class Font:
    """Allegro's built-in font, as written by the build's allegro_font."""

    def __init__(self, path):
        self.glyphs = {}
        self.by_rows = {}
        self.width = self.height = 8
        with open(path) as fh:
            for line in fh:
                parts = line.split()
                if not parts:
                    continue
                code, w, h = int(parts[0]), int(parts[1]), int(parts[2])
                rows = tuple(int(v, 16) for v in parts[3:3 + h])
                self.width, self.height = w, h
                ch = chr(code)
                self.glyphs[ch] = rows
                if any(rows):
                    self.by_rows.setdefault(rows, ch)

    def rows(self, text):
        """The ink of `text` as bit rows, bit (width*len-1) = leftmost."""
        out = [0] * self.height
        for ch in text:
            g = self.glyphs.get(ch)
            if g is None:
                raise ValueError("no glyph for %r" % ch)
            for r in range(self.height):
                out[r] = (out[r] << self.width) | g[r]
        return tuple(out)


_FONT = None


def font():
    global _FONT
    if _FONT is None:
        path = os.path.join(build_dir(), "tests", "e2e", "allegro_font.txt")
        if not os.path.exists(path):
            raise RuntimeError("%s is missing: build the e2e_allegro_font target" % path)
        _FONT = Font(path)
    return _FONT


# ================================================================== palettes and tiles

_PALETTES = {}


def palette(name="gamepal"):
    """The 256 colours of data/art/NAME.bmp (8-bit BMP colour table)."""
    if name not in _PALETTES:
        with open(os.path.join(build_dir(), "data", "art", name + ".bmp"), "rb") as fh:
            blob = fh.read()
        if blob[:2] != b"BM":
            raise ValueError("%s.bmp is no BMP" % name)
        header = struct.unpack("<I", blob[14:18])[0]
        used = struct.unpack("<I", blob[46:50])[0] if header >= 40 else 0
        count = used or 256
        table = blob[14 + header:14 + header + 4 * count]
        pal = [(table[i + 2], table[i + 1], table[i]) for i in range(0, len(table), 4)]
        pal += [(0, 0, 0)] * (256 - len(pal))
        _PALETTES[name] = pal
    return _PALETTES[name]


def game_colour(i):
    return palette("gamepal")[i]


try:
    BLACK, WHITE = game_colour(0), game_colour(1)
except OSError:
    pass   # no build yet: the defaults above


_TILES = {}


def tiles(build=None):
    build = build or build_dir()
    if build not in _TILES:
        _TILES[build] = {code: Image.from_file(os.path.join(build, "data", "art", "tile%d.bmp" % code))
                         for code in range(1, 9)}
    return _TILES[build]


def cell_code(img, x, y, build=None, tol=8):
    """Tile code shown in board cell (x, y): 0 all black, 1..8, None unknown."""
    cell = img.cell(x, y)
    if cell.data == _BLACK_CELL:
        return 0
    pics = tiles(build)
    exact = _tile_bytes(build)
    if cell.data in exact:
        return exact[cell.data]
    if tol and cell.count(BLACK, tol=tol) == TILE * TILE:
        return 0
    for code, pic in pics.items():
        if tol and cell.same(pic, tol):
            return code
    return None


_BLACK_CELL = bytes(TILE * TILE * 3)
_TILE_BYTES = {}


def _tile_bytes(build=None):
    build = build or build_dir()
    if build not in _TILE_BYTES:
        _TILE_BYTES[build] = {pic.data: code for code, pic in tiles(build).items()}
    return _TILE_BYTES[build]


def board(img, build=None, tol=8):
    """The board as 11 rows of 16 legend characters ("~" for unknown)."""
    rows = []
    for y in range(MAP_H):
        row = ""
        for x in range(MAP_W):
            c = cell_code(img, x, y, build, tol)
            row += "~" if c is None else LEGEND[c]
        rows.append(row)
    return rows


def builtin_level(n, build=None):
    """Built-in level n (1..15) as 11 rows of legend characters, from the
    build's data/levels/levelNN."""
    with open(os.path.join(build or build_dir(), "data", "levels", "level%02d" % n), "rb") as fh:
        return rows_from_level_text(fh.read()[:MAP_W * MAP_H].decode("ascii"))


def status_lines(img):
    """The two left status texts, e.g. ("Level: 1", " Time: 0")."""
    return img.read_text(10, 450, 16), img.read_text(10, 460, 16)


def _number_after(line, prefix):
    if line.startswith(prefix) and line[len(prefix):].isdigit():
        return int(line[len(prefix):])
    return None


def level_number(img):
    """N of "Level: N" in the status strip, None if not readable."""
    return _number_after(status_lines(img)[0], "Level: ")


def time_seconds(img):
    """N of " Time: N" in the status strip, None if not readable."""
    return _number_after(status_lines(img)[1], " Time: ")


def level_text(rows):
    """Level text (176 chars 'a'..'i', column after column) from 11 rows of
    16 legend characters ".#!?*^v<>"."""
    if len(rows) != MAP_H or any(len(r) != MAP_W for r in rows):
        raise ValueError("a board is 11 rows of 16 cells")
    return "".join(chr(ord("a") + LEGEND.index(rows[y][x])) for x in range(MAP_W) for y in range(MAP_H))


def rows_from_level_text(text):
    """The inverse of level_text."""
    return ["".join(LEGEND[ord(text[x * MAP_H + y]) - ord("a")] for x in range(MAP_W)) for y in range(MAP_H)]


# ================================================================== X server

class Xvfb:
    """A private Xvfb on a display it chooses itself (-displayfd)."""

    def __init__(self, size="800x600x24", log=None):
        self.size = size
        self.proc = None
        self.display = None
        self.log = log

    def start(self, timeout=20):
        r, w = os.pipe()
        err = open(self.log, "wb") if self.log else subprocess.DEVNULL
        try:
            self.proc = subprocess.Popen(
                [_tool("Xvfb"), "-displayfd", str(w), "-screen", "0", self.size,
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(w,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                preexec_fn=_die_with_parent(signal.SIGTERM))
        finally:
            os.close(w)
            if err is not subprocess.DEVNULL:
                err.close()
        got = b""
        deadline = time.monotonic() + timeout
        try:
            while b"\n" not in got:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise RuntimeError("Xvfb did not report a display within %ss" % timeout)
                ready, _, _ = select.select([r], [], [], left)
                if ready:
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
    def __init__(self, status, stdout_bytes, stderr_bytes):
        self.status = status
        self.stdout_bytes = stdout_bytes
        self.stderr_bytes = stderr_bytes
        self.stdout = stdout_bytes.decode("utf-8", "replace")
        self.stderr = stderr_bytes.decode("utf-8", "replace")

    def __repr__(self):
        return "Result(status=%r, stdout=%r, stderr=%r)" % (self.status, self.stdout, self.stderr)


class App:
    """One program started by a Session."""

    def __init__(self, session, proc, workdir, outdir, label):
        self.session = session
        self.proc = proc
        self.workdir = workdir
        self.outdir = outdir
        self.label = label
        self.window = None
        self.result = None
        self._held = []
        self._shots = 0
        self.last_value = None

    # ---------------------------------------------------------- X helpers
    def _x(self, *args, check=True, timeout=10):
        out = subprocess.run([_tool("xdotool")] + [str(a) for a in args], env=self.session.xenv,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=timeout)
        if check and out.returncode != 0:
            raise RuntimeError("xdotool %s: %s" % (" ".join(map(str, args)),
                                                   out.stderr.decode(errors="replace").strip()))
        return out.stdout.decode(errors="replace")

    def running(self):
        return self.proc.poll() is None

    def wait_window(self, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            if not self.running():
                res = self.wait_exit(5)
                raise AssertionError("%s ended (status %s) before its window appeared; stderr: %r"
                                     % (self.label, res.status, res.stderr))
            found = self._x("search", "--onlyvisible", "--classname", "^allegro$", check=False).split()
            if found:
                # The Session's own X server holds only its programs' windows;
                # the newest matching one is this program's.
                self.window = max(found, key=int)
                try:
                    self.screenshot()
                except RuntimeError:
                    pass
                else:
                    break
            if time.monotonic() > deadline:
                self.kill()
                raise AssertionError("%s: no window within %ss" % (self.label, timeout))
            time.sleep(0.05)
        self.focus()
        return self.window

    def focus(self):
        self._x("mousemove", "--window", self.window, SCREEN_W // 2, SCREEN_H // 2)
        self._x("windowfocus", self.window, check=False)
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            if self._x("getwindowfocus", check=False).strip() == self.window:
                return
            self._x("windowfocus", self.window, check=False)
            time.sleep(0.02)

    def geometry(self):
        """(x, y, width, height) of the window on the X screen."""
        vals = {}
        for line in self._x("getwindowgeometry", "--shell", self.window).splitlines():
            k, _, v = line.partition("=")
            vals[k.strip()] = v.strip()
        return (int(vals["X"]), int(vals["Y"]), int(vals["WIDTH"]), int(vals["HEIGHT"]))

    # ---------------------------------------------------------- screen
    def screenshot(self):
        if self.window is None:
            raise RuntimeError("no window yet: call wait_window()")
        out = subprocess.run([_tool("import"), "-window", self.window, "-depth", "8", "ppm:-"],
                             env=self.session.xenv, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
        if out.returncode != 0 or not out.stdout:
            raise RuntimeError("import: %s" % out.stderr.decode(errors="replace").strip())
        return Image.from_ppm(out.stdout)

    def save_artifact(self, img, what="shot"):
        self._shots += 1
        d = self.session.artifact_dir()
        safe = "".join(ch if ch.isalnum() or ch in "-_." else "_" for ch in what)[:60]
        path = os.path.join(d, "%s-%02d-%s.png" % (self.label, self._shots, safe))
        img.save_png(path)
        return path

    def wait_for(self, cond, timeout=10, what=""):
        deadline = time.monotonic() + timeout
        last = None
        while True:
            alive = self.running()
            try:
                last = self.screenshot()
            except RuntimeError:
                if not self.running():
                    res = self.wait_exit(5)
                    raise AssertionError("%s ended (status %s) while waiting for %s; stdout %r, "
                                         "stderr %r" % (self.label, res.status, what or cond,
                                                        res.stdout, res.stderr))
                last = None
            if last is not None:
                value = cond(last)
                if value:
                    self.last_value = value
                    return last
            if not alive:
                res = self.wait_exit(5)
                raise AssertionError("%s ended (status %s) while waiting for %s"
                                     % (self.label, res.status, what or cond))
            if time.monotonic() > deadline:
                msg = "%s: timed out after %ss waiting for %s" % (self.label, timeout, what or cond)
                if last is not None:
                    msg += "; last screenshot: " + self.save_artifact(last, what or "timeout")
                raise AssertionError(msg)
            time.sleep(0.01)

    # ---------------------------------------------------------- keys
    @staticmethod
    def _split(keys):
        if isinstance(keys, (list, tuple)):
            return list(keys)
        return [k for k in keys.split("+") if k] if keys != "+" else ["plus"]

    def key_down(self, keys):
        for k in self._split(keys):
            self._x("keydown", k)
            self._held.append(k)

    def key_up(self, keys):
        for k in reversed(self._split(keys)):
            self._x("keyup", k)
            if k in self._held:
                self._held.remove(k)

    def release_all(self):
        for k in reversed(list(self._held)):
            self._x("keyup", k, check=False)
        self._held = []

    def press(self, keys, hold=0.12):
        self.key_down(keys)
        try:
            time.sleep(hold)
        finally:
            self.key_up(keys)

    def hold(self, keys, until, timeout=10, what=""):
        self.key_down(keys)
        try:
            return self.wait_for(until, timeout, what or ("while holding %s" % keys))
        finally:
            self.key_up(keys)

    def quit_alt_x(self, timeout=10):
        self.key_down("alt+x")
        try:
            deadline = time.monotonic() + timeout
            while self.running() and time.monotonic() < deadline:
                time.sleep(0.01)
        finally:
            self.key_up("alt+x")
        return self.wait_exit(5)

    # ---------------------------------------------------------- mouse
    def mouse_move(self, x, y):
        self._x("mousemove", "--window", self.window, int(x), int(y))

    def mouse_down(self, button=1):
        self._x("mousedown", button)

    def mouse_up(self, button=1):
        self._x("mouseup", button)

    def click(self, x, y, button=1, hold=0.12):
        self.mouse_move(x, y)
        self.mouse_down(button)
        try:
            time.sleep(hold)
        finally:
            self.mouse_up(button)

    def drag(self, x0, y0, x1, y1, button=1, steps=10, step_hold=0.03):
        self.mouse_move(x0, y0)
        self.mouse_down(button)
        try:
            time.sleep(step_hold)
            for k in range(1, steps + 1):
                self.mouse_move(x0 + (x1 - x0) * k / steps, y0 + (y1 - y0) * k / steps)
                time.sleep(step_hold)
        finally:
            self.mouse_up(button)

    # ---------------------------------------------------------- ending
    def _collect(self):
        def read(name):
            with open(os.path.join(self.outdir, name), "rb") as fh:
                return fh.read()
        self.result = Result(self.proc.returncode, read("stdout"), read("stderr"))
        return self.result

    def wait_exit(self, timeout=10):
        if self.result is not None:
            return self.result
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            res = self._collect()
            raise AssertionError("%s did not end within %ss (killed); stdout %r, stderr %r"
                                 % (self.label, timeout, res.stdout, res.stderr))
        return self._collect()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        if self.result is None:
            self._collect()

    def close(self):
        try:
            if self.running():
                self.release_all()
        except Exception:
            pass
        self.kill()


class Session:
    """One private X server and the programs started on it."""

    def __init__(self, build=None, name=""):
        global _BUILD_DIR
        if build and _BUILD_DIR is None:
            _BUILD_DIR = os.path.abspath(build)   # font, palettes and tiles come from it
        self.build = os.path.abspath(build or build_dir())
        self.name = name
        self.xvfb = None
        self.tmp = None
        self.apps = []
        self.xenv = None

    def __enter__(self):
        return self.open()

    def __exit__(self, *exc):
        self.close()

    def open(self):
        """Starts the X server (done by `with Session(...)` and E2ETestCase)."""
        if self.name:   # screenshots of an earlier failure of the same test go
            shutil.rmtree(self._artifact_path(), ignore_errors=True)
        self.tmp = tempfile.mkdtemp(prefix="quib-e2e-")
        self.xvfb = Xvfb(log=os.path.join(self.tmp, "xvfb.log")).start()
        self.display = self.xvfb.display
        self.xenv = dict(os.environ, DISPLAY=self.display)
        self.xenv.pop("XAUTHORITY", None)
        return self

    def _artifact_path(self):
        safe = "".join(ch if ch.isalnum() or ch in "-_." else "_" for ch in self.name) or "session"
        return os.path.join(self.build, "tests", "e2e", "artifacts", safe)

    def artifact_dir(self):
        """BUILD/tests/e2e/artifacts/NAME/: screenshots of failures."""
        d = self._artifact_path()
        os.makedirs(d, exist_ok=True)
        return d

    def start(self, program, args=(), files=None, dat=True, config=True, env=None,
              wait_window=True, timeout=20, folder="work", prepare=None):
        """Starts a program on this X server: see the module docstring."""
        n = len(self.apps) + 1
        label = "%s%d" % (os.path.basename(program), n)
        base = os.path.join(self.tmp, "run%d" % n)
        workdir = os.path.join(base, folder)
        os.makedirs(workdir)
        if dat:
            shutil.copy(os.path.join(self.build, "quib.dat"), workdir)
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
        exe = program if os.sep in program else os.path.join(self.build, program)
        penv = dict(self.xenv, ALLEGRO=workdir, HOME=workdir)
        if env:
            penv.update(env)
        out = open(os.path.join(base, "stdout"), "wb")
        err = open(os.path.join(base, "stderr"), "wb")
        try:
            proc = subprocess.Popen([exe] + list(args), cwd=workdir, env=penv,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                    preexec_fn=_die_with_parent(signal.SIGKILL))
        finally:
            out.close()
            err.close()
        app = App(self, proc, workdir, base, label)
        self.apps.append(app)
        if wait_window:
            app.wait_window(timeout)
        return app

    def close(self):
        for app in self.apps:
            try:
                app.close()
            except Exception:
                pass
        if self.xvfb:
            self.xvfb.stop()
            self.xvfb = None
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
            self.tmp = None


# ================================================================== unittest glue

class E2ETestCase(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.build = build_dir()
        self.session = Session(self.build, name=self.id().split(".", 1)[-1])
        self.session.open()
        self.addCleanup(self.session.close)

    def start(self, program, args=(), **kw):
        return self.session.start(program, args, **kw)

    def board(self, img):
        return board(img, self.build)

    def cell_code(self, img, x, y):
        return cell_code(img, x, y, self.build)

    def assertText(self, img, x, y, text, colour=None, centre=False):
        if not img.text_at(x, y, text, colour, centre):
            x0 = x - len(text) * 4 if centre else x
            got = img.read_text(x0, y, len(text), colour)
            self.fail("expected %r at (%d, %d), read %r" % (text, x0, y, got))


def main():
    """Entry point of a test script: argv[1] is the build folder."""
    global _BUILD_DIR
    argv = list(sys.argv)
    if len(argv) > 1 and not argv[1].startswith("-") and os.path.isdir(argv[1]):
        _BUILD_DIR = os.path.abspath(argv.pop(1))
    unittest.main(argv=argv, verbosity=2)
