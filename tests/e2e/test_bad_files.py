"""End-to-end: bad files given to the real programs. A damaged quib.dat (cut
short, with an object deleted by Allegro's own dat tool, or with a palette
cut down), a quib.dat that is no file at all (a folder, a FIFO, a device, a
file whose read fails, a file far too long), a level file of random bytes
and a level file that is no file each stop quib at once with one line on
stderr that names the file and the reason, status 1 and no closing line;
quibed refuses the same datafiles and, given a folder that refuses new
files, a FIFO or random bytes, shows its alert at once and loses no file. A
quib.dat packed as a whole is read by both.

    /usr/bin/python3 tests/e2e/test_bad_files.py BUILD_DIR [DatafileTest|LevelFileTest|EditorTest]

The random level file's seed is printed; QUIB_E2E_SEED=N replays it.
"""
import os
import random
import shutil
import stat
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import WHITE  # noqa: E402

SPACE = b" \t\n\v\f\r"   # what the level readers skip


def dat_file(build):
    with open(os.path.join(build, "quib.dat"), "rb") as fh:
        return fh.read()


def without_object(build, name):
    """quib.dat with object `name` deleted by Allegro's dat tool."""
    smaller = rewritten_by_dat(build, "-d", name)
    if len(smaller) >= len(dat_file(build)):
        raise RuntimeError("dat -d %s deleted nothing" % name)
    return smaller


def rewritten_by_dat(build, *args):
    """quib.dat as Allegro's dat tool leaves it after `args` (its objects
    kept in their order, -n0, and no grabber object added, -s1)."""
    dat = shutil.which("dat")
    if not dat:
        raise RuntimeError("Allegro's dat tool is not installed (liballegro4-dev has it)")
    with tempfile.TemporaryDirectory(prefix="quib-dat-") as d:
        path = os.path.join(d, "quib.dat")
        with open(path, "wb") as fh:
            fh.write(dat_file(build))
        out = subprocess.run([dat, "-n0", "-s1", path] + list(args), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=60)
        if out.returncode != 0:
            raise RuntimeError("dat %s: %s" % (" ".join(args), out.stdout.decode(errors="replace")))
        with open(path, "rb") as fh:
            return fh.read()


HELP_PAL, GAME_PAL = 8, 11   # objects of quib.dat
LIMIT = 16 << 20             # the most bytes a quib.dat may hold


def top_objects(dat):
    """(type, sizes, start, size) of each object in the top table of the
    unpacked datafile `dat`: its type, where its two sizes stand, where its
    bytes start and how many they are."""
    if dat[:8] != b"slh.ALL.":
        raise ValueError("not an unpacked datafile")
    count, = struct.unpack(">I", dat[8:12])
    pos, found = 12, []
    for _ in range(count):
        while dat[pos:pos + 4] == b"prop":   # "prop", its type, size and text
            pos += 12 + struct.unpack(">I", dat[pos + 8:pos + 12])[0]
        size, = struct.unpack(">I", dat[pos + 4:pos + 8])
        found.append((dat[pos:pos + 4], pos + 4, pos + 12, size))
        pos += 12 + size
    return found


def with_object(dat, index, body, kind):
    """`dat` with the bytes of its top-level object `index`, of type `kind`,
    replaced by `body`, both its sizes set to match: a consistent file."""
    got, sizes, start, size = top_objects(dat)[index]
    if got != kind:
        raise ValueError("object %d is %r, not %r" % (index, got, kind))
    return dat[:sizes] + struct.pack(">II", len(body), len(body)) + body + dat[start + size:]


class BadFileCase(harness.E2ETestCase):

    def assertStopsWithOneLine(self, res, program, start):
        """Status 1, nothing on stdout (no closing line), and one line on
        stderr that begins with `start`, followed by a reason."""
        self.assertEqual(res.status, 1, res)
        self.assertEqual(res.stdout, "", res)
        self.assertEqual(len(res.stderr.splitlines()), 1, res.stderr)
        self.assertTrue(res.stderr.endswith("\n"), repr(res.stderr))
        self.assertTrue(res.stderr.startswith(program + ": " + start), res.stderr)
        self.assertGreater(len(res.stderr.strip()), len(program + ": " + start), res.stderr)
        return res.stderr.strip()

    def run_stopped(self, program, args=(), files=None, dat=True, prepare=None):
        """Runs a program that is to stop before it opens its window; its
        result. The time-out only keeps a program that hangs from holding
        up the run."""
        app = self.start(program, args, files=files, dat=dat, wait_window=False, prepare=prepare)
        return app, app.wait_exit(20)

    def assertUnchanged(self, app, name, content):
        with open(os.path.join(app.workdir, name), "rb") as fh:
            self.assertEqual(fh.read(), content, "%s was changed" % name)


class DatafileTest(BadFileCase):

    def test_cut_short_datafile(self):
        whole = dat_file(self.build)
        # Into the header, into the first object, half way, and its last byte gone.
        for size, reason in ((0, "not an Allegro datafile"), (10, "cut short"),
                             (5000, "cut short"), (len(whole) // 2, "cut short"),
                             (len(whole) - 1, "cut short")):
            for program in ("quib", "quibed"):
                with self.subTest(program=program, size=size):
                    app, res = self.run_stopped(program, files={"quib.dat": whole[:size]},
                                                dat=False)
                    line = self.assertStopsWithOneLine(res, program, "cannot load quib.dat: ")
                    self.assertIn(reason, line)
                    self.assertUnchanged(app, "quib.dat", whole[:size])

    def test_datafile_with_an_object_deleted(self):
        # The game needs all 13 objects and 15 levels; the editor needs the
        # tiles and the game palette only (it starts without the status
        # picture), so it finds the objects after a deleted one moved up.
        cases = [
            ("quib", "STATUS_BMP", "it holds 12 objects, not the 13"),
            ("quib", "TILE1_BMP", "it holds 12 objects, not the 13"),
            ("quib", "LEVELS_DAT/LEVEL15", "its level table holds 14 levels, not 15"),
            ("quib", "LEVELS_DAT/LEVEL01", "its level table holds 14 levels, not 15"),
            ("quibed", "GAMEPAL_BMP", "object 11 is not a palette"),
            ("quibed", "TILE3_BMP", "object 7 is not a 40 x 40 tile picture"),
        ]
        for program, name, reason in cases:
            with self.subTest(program=program, deleted=name):
                damaged = without_object(self.build, name)
                app, res = self.run_stopped(program, files={"quib.dat": damaged}, dat=False)
                line = self.assertStopsWithOneLine(res, program, "cannot use quib.dat: ")
                self.assertIn(reason, line)
                self.assertUnchanged(app, "quib.dat", damaged)


    def test_datafile_that_is_not_what_it_seems(self):
        whole = dat_file(self.build)
        colours = top_objects(whole)[GAME_PAL][2]   # where the game palette's bytes start

        def made(content=None, make=None):
            """prepare= of a run: quib.dat made by `make(path)`, or holding `content`."""
            def prepare(workdir):
                path = os.path.join(workdir, "quib.dat")
                if make:
                    make(path)
                else:
                    with open(path, "wb") as fh:
                        fh.write(content)
            return prepare

        def long_file(path):   # the real quib.dat, then zeros up to a byte too many
            with open(path, "wb") as fh:
                fh.write(whole)
                fh.truncate(LIMIT + 1)

        cases = [
            ("a folder", made(make=os.mkdir), "it is a folder, not a file"),
            ("a FIFO", made(make=os.mkfifo), "it is a FIFO, not a file"),
            ("a link to /dev/zero", made(make=lambda p: os.symlink("/dev/zero", p)),
             "it is a device, not a file"),
            ("a link to /proc/self/mem", made(make=lambda p: os.symlink("/proc/self/mem", p)),
             "Input/output error"),
            ("16 MB and a byte", made(make=long_file),
             "it is longer than 16 MB, and a quib.dat is far shorter"),
            ("an empty game palette", made(with_object(whole, GAME_PAL, b"", b"PAL ")),
             "it holds a palette of 0 bytes, not 1024"),
            ("a help palette of 4 bytes",
             made(with_object(whole, HELP_PAL, whole[colours:colours + 4], b"PAL ")),
             "it holds a palette of 4 bytes, not 1024"),
        ]
        for program in ("quib", "quibed"):
            for what, prepare, reason in cases:
                with self.subTest(program=program, quib_dat=what):
                    app, res = self.run_stopped(program, dat=False, prepare=prepare)
                    self.assertEqual(res.status, 1, res)
                    self.assertEqual(res.stdout, "", res)
                    self.assertEqual(res.stderr, "%s: cannot load quib.dat: %s\n" % (program, reason))

    def test_datafile_packed_as_a_whole_is_read(self):
        packed = rewritten_by_dat(self.build, "-c2")
        self.assertEqual(packed[:4], b"slh!")
        self.assertLess(len(packed), len(dat_file(self.build)))
        game = self.start("quib", files={"quib.dat": packed}, dat=False)
        game.wait_for(lambda img: self.board(img) == harness.builtin_level(1, self.build), 15,
                      "built-in level 1 from the packed quib.dat")
        res = game.quit_alt_x(10)
        self.assertEqual((res.status, res.stderr), (0, ""), res)
        editor = self.start("quibed", files={"quib.dat": packed}, dat=False)
        editor.wait_for(lambda img: img.text_at(*FRAME_HINT), 10, "the editor's frame")
        res = editor.quit_alt_x(10)
        self.assertEqual((res.status, res.stderr), (0, ""), res)


class LevelFileTest(BadFileCase):

    def test_level_file_of_random_bytes(self):
        seed = int(os.environ.get("QUIB_E2E_SEED", random.randrange(2 ** 32)))
        print("level file of random bytes: seed %d (QUIB_E2E_SEED=%d replays it)" % (seed, seed),
              file=sys.stderr)
        noise = bytes(random.Random(seed).randrange(256) for _ in range(512))
        # The first character that is no tile, counted from 1 among the
        # characters taken (white space skipped), as the readers count.
        taken, bad = 0, None
        for b in noise:
            if b in SPACE:
                continue
            taken += 1
            if not ord("a") <= b <= ord("i"):
                bad = b
                break
            if taken == 176:
                break
        if bad is None:   # 176 tile characters in a row: make the first one bad
            noise, taken, bad = b"\xff" + noise, 1, 0xFF
        app, res = self.run_stopped("quib", ["noise.qib"], files={"noise.qib": noise})
        self.assertStopsWithOneLine(res, "quib", "cannot read level file noise.qib: ")
        shown = "'%c'" % bad if 32 < bad < 127 else "the byte %d" % bad
        self.assertEqual(res.stderr, "quib: cannot read level file noise.qib: character %d is %s, "
                         "not a tile (a to i)\n" % (taken, shown))
        self.assertUnchanged(app, "noise.qib", noise)
        self.assertUnchanged(app, "quib.dat", dat_file(self.build))

    def test_folder_as_level_file(self):
        app, res = self.run_stopped("quib", ["levels"], files={"levels/one.qib": "b" * 176})
        self.assertStopsWithOneLine(res, "quib", "cannot read level file levels: ")
        self.assertEqual(res.stderr, "quib: cannot read level file levels: it is a folder, not a file\n")
        self.assertUnchanged(app, "levels/one.qib", b"b" * 176)
        self.assertEqual(os.listdir(os.path.join(app.workdir, "levels")), ["one.qib"])

    def test_level_file_that_is_not_what_it_seems(self):
        def link(target):
            return lambda workdir: os.symlink(target, os.path.join(workdir, "in.qib"))
        cases = [
            ("a FIFO", "in.qib", lambda workdir: os.mkfifo(os.path.join(workdir, "in.qib")), {},
             "in.qib: it is a FIFO, not a file"),
            ("a link to /dev/zero", "in.qib", link("/dev/zero"), {}, "in.qib: it is a device, not a file"),
            ("a link to /proc/self/mem", "in.qib", link("/proc/self/mem"), {},
             "in.qib: Input/output error"),
            # Its name shown on one line, control characters escaped.
            ("a name with line breaks", "two\nlines\r\t.qib", None,
             {"two\nlines\r\t.qib": "Z" * 176},
             "two\\nlines\\r\\t.qib: character 1 is 'Z', not a tile (a to i)"),
        ]
        for what, name, prepare, files, tail in cases:
            with self.subTest(level_file=what):
                app, res = self.run_stopped("quib", [name], files=files, prepare=prepare)
                self.assertStopsWithOneLine(res, "quib", "cannot read level file ")
                self.assertEqual(res.stderr, "quib: cannot read level file %s\n" % tail)

    def test_level_file_replaced_by_a_fifo_is_refused_at_the_next_level(self):
        # A piece beside the only target: Right completes the level.
        rows = ["!?" + "." * 14] + ["." * 16] * 10
        for when in ("R", "the level's end"):
            with self.subTest(replaced_before=when):
                app = self.start("quib", ["own.qib"], files={"own.qib": harness.level_text(rows)})
                app.wait_for(lambda img: self.board(img) == rows, 15, "the level file's board")
                path = os.path.join(app.workdir, "own.qib")
                os.unlink(path)
                os.mkfifo(path)
                if when == "R":
                    app.key_down("r")
                else:
                    app.hold("Right", lambda img: img.read_line(244) == "Press SPACE to Continue",
                             10, "the level-complete screen")
                    app.key_down("space")
                try:
                    res = app.wait_exit(20)
                finally:
                    app.release_all()
                self.assertEqual(res.status, 1, res)
                self.assertEqual(res.stdout, "", res)
                self.assertEqual(res.stderr,
                                 "quib: cannot read level file own.qib: it is a FIFO, not a file\n")


# ------------------------------------------------------------------ the editor

KEY_NAMES = {"/": "slash", ".": "period", "-": "minus"}


def longest_white_run(img, y):
    """(start, end) of the longest run of white pixels in row y, or None."""
    best, start = None, None
    for x in range(img.width + 1):
        white = x < img.width and img.count(WHITE, x, y, 1, 1) > 0
        if white and start is None:
            start = x
        elif not white and start is not None:
            if best is None or x - 1 - start > best[1] - best[0]:
                best = (start, x - 1)
            start = None
    return best


def dialog_frame(img, least=100):
    """The dialog box's frame (x0, y0, x1, y1): the rows that hold a white
    run of at least `least` pixels are its top and bottom edges. The mouse
    pointer, white too, is far narrower, so it never counts as a frame."""
    rows = [y for y in range(img.height) if img.count(WHITE, 0, y, img.width, 1) >= least]
    rows = [y for y in rows if (lambda r: r and r[1] - r[0] + 1 >= least)(longest_white_run(img, y))]
    if not rows:
        return None
    x0, x1 = longest_white_run(img, rows[0])
    return (x0, rows[0], x1, rows[-1])


def box_lines(img):
    """The lines of text inside the one dialog box on an otherwise black
    screen (the file selector or an alert box), top to bottom."""
    box = dialog_frame(img)
    if box is None:
        return []
    x0, y0, x1, y1 = box
    inked = [img.count(WHITE, x0 + 2, y, x1 - x0 - 3, 1) > 0 for y in range(y0 + 2, y1 - 1)]
    lines, y = [], 0
    while y < len(inked):
        if not inked[y]:
            y += 1
            continue
        # A line's ink may start a row or two below its character cell, and
        # the next line may follow right below it.
        best = None
        for up in (0, 1, 2):
            s = img.read_line(y0 + 2 + y - up, WHITE, x0 + 2, x1 - 1)
            if best is None or s.count("?") < best[0].count("?"):
                best = (s, up)
        lines.append(best[0])
        y += 8 - best[1]
    return lines


ALERT_CHARS = 76   # the widest line of an alert box that stays on the 640-pixel screen


def failure_line(step, path):
    """The alert box's line "Cannot STEP PATH:", the path's start given up
    for "..." when the line would be wider than the screen takes."""
    line = "Cannot %s %s:" % (step, path)
    if len(line) <= ALERT_CHARS:
        return line
    keep = ALERT_CHARS - len("Cannot %s ...:" % step)
    return "Cannot %s ...%s:" % (step, path[-keep:])


def whole_on_screen(img):
    """True when the dialog box shows both its side edges: a box wider than
    the screen loses them past the screen's sides."""
    box = dialog_frame(img)
    if box is None:
        return False
    x0, y0, x1, y1 = box
    side = y1 - y0 - 1
    return all(img.count(harness.WHITE, x, y0 + 1, 1, side) >= side - 1 for x in (x0, x1))


def selector_path(app, typed):
    """The path that the file selector gives for `typed`: the real path of
    the folder that it opens on, then what was typed."""
    return os.path.realpath(app.workdir) + "/" + typed


# A good level file, the one that an unwritable folder holds and the one the
# editor loads before a bad one.
GOOD_ROWS = [
    "#..............#",
    ".!.?....^.......",
    "................",
    "........v.......",
    "..<.........>...",
    "................",
    "......*.........",
    "................",
    "...!.......?....",
    "................",
    "!..............#",
]
GOOD_LEVEL = harness.level_text(GOOD_ROWS).encode()
ALERT_TITLES = [["It's all good."], ["The level was not saved."], ["The level was not loaded."]]
FRAME_HINT = (366, 450, "F2      - Save file")   # in every frame of the editor


class EditorTest(BadFileCase):

    def lock(self, folder):
        """Makes `folder` refuse new files, even to root; skips the test when
        this machine offers no way to. Undone before the session's clean-up."""
        if os.geteuid() != 0:
            os.chmod(folder, 0o555)
            self.addCleanup(os.chmod, folder, 0o755)
        else:
            chattr = shutil.which("chattr")
            if not chattr:
                self.skipTest("running as root without chattr: no folder refuses root's writes")
            out = subprocess.run([chattr, "+i", folder], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT)
            if out.returncode != 0:
                self.skipTest("running as root and chattr +i fails here (%s): no folder refuses "
                              "root's writes" % out.stdout.decode(errors="replace").strip())
            self.addCleanup(subprocess.run, [chattr, "-i", folder])
        probe = os.path.join(folder, "probe")
        try:
            open(probe, "w").close()
        except OSError:
            return
        os.unlink(probe)
        self.skipTest("%s still takes new files" % folder)

    def type_path(self, app, text):
        for ch in text:
            app.press(KEY_NAMES.get(ch, ch), hold=0.04)

    def through_selector(self, app, key, title, path):
        """F2 or F3, the path typed after the folder that the file selector
        shows, Enter; returns the lines of the alert box that follows."""
        app.wait_for(lambda img: img.text_at(*FRAME_HINT), 10, "the editor's frame")
        app.press(key)
        app.wait_for(lambda img: box_lines(img)[:1] == [title], 10, "the file selector")
        self.type_path(app, path)
        app.wait_for(lambda img: any("/" + path in line for line in box_lines(img)), 10,
                     "the typed path %s" % path)
        app.press("Return")
        img = app.wait_for(lambda img: box_lines(img)[:1] in ALERT_TITLES, 10, "the alert box")
        # The line of the Ok button, in its frame, reads as unknown characters.
        return [line for line in box_lines(img) if line and "?" not in line]

    def close_alert(self, app):
        app.press("Return")
        return app.wait_for(lambda img: img.text_at(*FRAME_HINT), 10, "the frame after the alert")

    def wait_board(self, app, rows, what):
        """The board shows `rows`; the cells under the editor's pointer,
        which it draws into its frame, may read as unknown."""
        def shows(img):
            seen = self.board(img)
            unknown = sum(row.count("~") for row in seen)
            return unknown <= 4 and all(s == r or s == "~" for got, want in zip(seen, rows)
                                        for s, r in zip(got, want))
        return app.wait_for(shows, 10, what)

    def assertQuits(self, app):
        res = app.quit_alt_x(10)
        self.assertEqual(res.status, 0, res)
        self.assertEqual(res.stderr, "", res)

    def test_folder_that_refuses_new_files(self):
        # A new file cannot be made there, so a file that may be written is
        # written in place; a read-only one is refused, whoever the user is.
        app = self.start("quibed", files={"locked/old.qib": GOOD_LEVEL,
                                          "locked/ro.qib": GOOD_LEVEL})
        locked = os.path.join(app.workdir, "locked")
        os.chmod(os.path.join(locked, "ro.qib"), 0o444)
        self.lock(locked)
        refused = "Operation not permitted" if os.geteuid() == 0 else "Permission denied"
        for name, lines, after in [
                ("new.qib", ["The level was not saved.",
                             failure_line("create", selector_path(app, "locked/new.qib")), refused],
                 None),
                ("ro.qib", ["The level was not saved.",
                            failure_line("write", selector_path(app, "locked/ro.qib")),
                            "it is read-only"],
                 GOOD_LEVEL),
                ("old.qib", ["It's all good.", "All nice and saved."], b"a" * 176)]:
            with self.subTest(name=name):
                shown = self.through_selector(app, "F2", "Save file (*.qib)", "locked/" + name)
                self.assertEqual(shown, lines)
                self.close_alert(app)
                if after is not None:
                    self.assertUnchanged(app, "locked/" + name, after)
                self.assertEqual(sorted(os.listdir(locked)), ["old.qib", "ro.qib"])
        self.assertQuits(app)

    def test_save_under_a_file_as_if_it_were_a_folder(self):
        # No permission stops root; a path through a regular file fails for all.
        app = self.start("quibed", files={"notes": "not a folder\n"})
        lines = self.through_selector(app, "F2", "Save file (*.qib)", "notes/new.qib")
        self.assertEqual(lines, ["The level was not saved.",
                                 failure_line("create", selector_path(app, "notes/new.qib")),
                                 "Not a directory"])
        self.close_alert(app)
        self.assertUnchanged(app, "notes", b"not a folder\n")
        self.assertEqual(sorted(os.listdir(app.workdir)), ["allegro.cfg", "notes", "quib.dat"])
        self.assertQuits(app)

    def test_load_of_random_bytes_keeps_the_board(self):
        seed = int(os.environ.get("QUIB_E2E_SEED", random.randrange(2 ** 32)))
        print("editor's level file of random bytes: seed %d (QUIB_E2E_SEED=%d replays it)"
              % (seed, seed), file=sys.stderr)
        noise = b"\xff" + bytes(random.Random(seed).randrange(256) for _ in range(300))
        app = self.start("quibed", files={"good.qib": GOOD_LEVEL, "noise.qib": noise})
        lines = self.through_selector(app, "F3", "Load file (*.qib)", "good.qib")
        self.assertEqual(lines, ["It's all good.", "All nice and loaded."])
        self.close_alert(app)
        self.wait_board(app, GOOD_ROWS, "the good level file's board")
        lines = self.through_selector(app, "F3", "Load file (*.qib)", "noise.qib")
        self.assertEqual(lines, ["The level was not loaded.",
                                 failure_line("load", selector_path(app, "noise.qib")),
                                 "character 1 is the byte 255, not a tile (a to i)"])
        self.close_alert(app)
        self.wait_board(app, GOOD_ROWS, "the board as it was before the bad file")
        self.assertUnchanged(app, "noise.qib", noise)
        self.assertQuits(app)

    def test_fifo_is_refused_at_once_by_load_and_save(self):
        # Opened, a FIFO without a writer would hold the editor for ever; the
        # alert box comes at once, and the FIFO and the board stay.
        def fifo(workdir):
            os.mkfifo(os.path.join(workdir, "pipe.qib"))
        app = self.start("quibed", files={"good.qib": GOOD_LEVEL}, prepare=fifo)
        pipe = os.path.join(app.workdir, "pipe.qib")
        self.through_selector(app, "F3", "Load file (*.qib)", "good.qib")
        self.close_alert(app)
        self.wait_board(app, GOOD_ROWS, "the good level file's board")
        for key, title, headline, step in [
                ("F3", "Load file (*.qib)", "The level was not loaded.", "open"),
                ("F2", "Save file (*.qib)", "The level was not saved.", "replace")]:
            with self.subTest(key=key):
                self.assertEqual(self.through_selector(app, key, title, "pipe.qib"),
                                 [headline, failure_line(step, selector_path(app, "pipe.qib")),
                                  "it is a FIFO, not a file"])
                self.close_alert(app)
                self.wait_board(app, GOOD_ROWS, "the board kept after %s on the FIFO" % key)
                self.assertTrue(stat.S_ISFIFO(os.lstat(pipe).st_mode),
                                "pipe.qib is no longer a FIFO")
                self.assertEqual(sorted(os.listdir(app.workdir)),
                                 ["allegro.cfg", "good.qib", "pipe.qib", "quib.dat"])
        self.assertQuits(app)

if __name__ == "__main__":
    harness.main()
