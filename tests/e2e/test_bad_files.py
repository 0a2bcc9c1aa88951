"""End-to-end: bad files given to the real programs. A damaged quib.dat (cut
short, with an object deleted by Allegro's own dat tool, or with a palette
cut down), a quib.dat that is no file at all (a folder, a FIFO, a device, a
file whose read fails, a file far too long), a level file with a character
that is no tile and a level file that is no file each stop quib at once
with one line on stderr that names the file and the reason, status 1 and
no closing line; quibed refuses the same datafiles and, given a folder that
refuses new files, a FIFO or a level file with a character that is no
tile, shows its alert at once and loses no file. A quib.dat packed as a
whole is read by both.

    /usr/bin/python3 tests/e2e/test_bad_files.py BUILD_DIR [DatafileTest|LevelFileTest|EditorTest]

The level files with a bad character are made from a seed, which is
printed; QUIB_E2E_SEED=N replays it.
"""
import os
import random
import shutil
import stat
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import levels  # noqa: E402
import places  # noqa: E402
import screens  # noqa: E402
from screens import WHITE, board, failure_line, selector_path  # noqa: E402

SPACE = b" \t\n\v\f\r"   # what the level readers skip


def dat_file():
    with open(places.in_build("quib.dat"), "rb") as fh:
        return fh.read()


def without_object(name):
    """quib.dat with object `name` deleted by Allegro's dat tool."""
    smaller = rewritten_by_dat("-d", name)
    if len(smaller) >= len(dat_file()):
        raise RuntimeError("dat -d %s deleted nothing" % name)
    return smaller


def rewritten_by_dat(*args):
    """quib.dat as Allegro's dat tool leaves it after `args` (its objects
    kept in their order, -n0, and no grabber object added, -s1)."""
    dat = shutil.which("dat")
    if not dat:
        raise RuntimeError("Allegro's dat tool is not installed (liballegro4-dev has it)")
    with tempfile.TemporaryDirectory(prefix="quib-dat-") as d:
        path = os.path.join(d, "quib.dat")
        with open(path, "wb") as fh:
            fh.write(dat_file())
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


def seeded_level_file(seed, bad_bytes=None):
    """A level file made from `seed`: tile letters, some with white space
    before them, up to a character that is no tile at a seeded place (from
    `bad_bytes` if given), then bytes of any kind; and the reason that the
    readers give for it, which counts the characters from 1, white space
    skipped."""
    rng = random.Random(seed)
    number = rng.randrange(1, levels.CELLS + 1)
    text = bytearray()
    for _ in range(number):
        text += bytes(rng.choice(SPACE) for _ in range(rng.choice((0, 0, 0, 1, 3))))
        text.append(rng.randrange(ord("a"), ord("i") + 1))
    bad = rng.choice(bad_bytes or [b for b in range(256)
                                   if b not in SPACE and not ord("a") <= b <= ord("i")])
    text[-1] = bad
    text += bytes(rng.randrange(256) for _ in range(rng.randrange(200)))
    shown = "'%c'" % bad if 32 < bad < 127 else "the byte %d" % bad
    return bytes(text), "character %d is %s, not a tile (a to i)" % (number, shown)


def seed(what):
    """The seed of a test's random file: QUIB_E2E_SEED, else a new one, printed."""
    value = int(os.environ.get("QUIB_E2E_SEED", random.randrange(2 ** 32)))
    print("%s: seed %d (QUIB_E2E_SEED=%d replays it)" % (what, value, value), file=sys.stderr)
    return value


class BadFileCase(harness.E2ETestCase):

    def assertStopsWithOneLine(self, res, program, start):
        """Status 1, nothing on stdout (no closing line), and one line on
        stderr that begins with `start`; returns that line."""
        self.assertEqual((res.status, res.stdout), (1, ""), res)
        self.assertEqual(len(res.stderr.splitlines()), 1, res.stderr)
        self.assertTrue(res.stderr.endswith("\n"), repr(res.stderr))
        self.assertTrue(res.stderr.startswith(program + ": " + start), res.stderr)
        return res.stderr.strip()

    def assertStops(self, res, line):
        """Status 1, nothing on stdout (no closing line), `line` on stderr."""
        self.assertEqual((res.status, res.stdout, res.stderr), (1, "", line + "\n"), res)

    def run_stopped(self, program, args=(), files=None, dat=True, prepare=None):
        """Runs a program that is to stop before it opens its window; its
        result. The time-out only keeps a program that hangs from holding
        up the run."""
        app = self.start(program, args, files=files, dat=dat, wait_window=False, prepare=prepare)
        return app.wait_exit(20)


class DatafileTest(BadFileCase):

    def test_cut_short_datafile(self):
        whole = dat_file()
        # Into the header, into the first object, half way, and its last byte gone.
        for size, reason in ((0, "not an Allegro datafile"), (10, "cut short"),
                             (5000, "cut short"), (len(whole) // 2, "cut short"),
                             (len(whole) - 1, "cut short")):
            for program in ("quib", "quibed"):
                with self.subTest(program=program, size=size):
                    res = self.run_stopped(program, files={"quib.dat": whole[:size]}, dat=False)
                    line = self.assertStopsWithOneLine(res, program, "cannot load quib.dat: ")
                    self.assertIn(reason, line)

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
                res = self.run_stopped(program, files={"quib.dat": without_object(name)}, dat=False)
                line = self.assertStopsWithOneLine(res, program, "cannot use quib.dat: ")
                self.assertIn(reason, line)

    def test_datafile_that_is_not_what_it_seems(self):
        whole = dat_file()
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
                    res = self.run_stopped(program, dat=False, prepare=prepare)
                    self.assertStops(res, "%s: cannot load quib.dat: %s" % (program, reason))

    def test_datafile_packed_as_a_whole_is_read(self):
        packed = rewritten_by_dat("-c2")
        self.assertEqual(packed[:4], b"slh!", "dat -c2 packed quib.dat as a whole")
        game = self.start("quib", files={"quib.dat": packed}, dat=False)
        game.wait_for(lambda img: board(img) == levels.builtin_level(1), 15,
                      "built-in level 1 from the packed quib.dat")
        res = game.quit_alt_x(10)
        self.assertEqual((res.status, res.stderr), (0, ""), res)
        editor = self.start("quibed", files={"quib.dat": packed}, dat=False)
        editor.wait_for(screens.editor_frame, 10, "the editor's frame")
        res = editor.quit_alt_x(10)
        self.assertEqual((res.status, res.stderr), (0, ""), res)


class LevelFileTest(BadFileCase):

    def test_level_file_with_a_bad_character(self):
        noise, reason = seeded_level_file(seed("level file with a bad character"))
        res = self.run_stopped("quib", ["noise.qib"], files={"noise.qib": noise})
        self.assertStops(res, "quib: cannot read level file noise.qib: " + reason)

    def test_folder_as_level_file(self):
        res = self.run_stopped("quib", ["levels"], files={"levels/one.qib": "b" * 176})
        self.assertStops(res, "quib: cannot read level file levels: it is a folder, not a file")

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
                res = self.run_stopped("quib", [name], files=files, prepare=prepare)
                self.assertStops(res, "quib: cannot read level file " + tail)

    def test_level_file_replaced_by_a_fifo_is_refused_at_the_next_level(self):
        # A piece beside the only target: Right completes the level.
        rows = ["!?" + "." * 14] + ["." * 16] * 10
        for when in ("R", "the level's end"):
            with self.subTest(replaced_before=when):
                app = self.start("quib", ["own.qib"], files={"own.qib": levels.level_text(rows)})
                app.wait_for(lambda img: board(img) == rows, 15, "the level file's board")
                path = os.path.join(app.workdir, "own.qib")
                os.unlink(path)
                os.mkfifo(path)
                if when == "R":
                    app.key_down("r")
                else:
                    app.hold("Right", lambda img: img.read_line(244, WHITE) == "Press SPACE to Continue",
                             10, "the level-complete screen")
                    app.key_down("space")
                try:
                    res = app.wait_exit(20)
                finally:
                    app.release_all()
                self.assertStops(res, "quib: cannot read level file own.qib: it is a FIFO, not a file")


# ------------------------------------------------------------------ the editor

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
GOOD_LEVEL = levels.level_text(GOOD_ROWS).encode()
NOT_SAVED, NOT_LOADED = "The level was not saved.", "The level was not loaded."
# The bad characters of the editor's seeded file. Not '&': the alert box
# draws a reason's '&' as the underline of the character after it.
EDITOR_BAD_BYTES = [b for b in range(256)
                    if b not in SPACE and not ord("a") <= b <= ord("i") and b != ord("&")]


class EditorTest(harness.EditorCase):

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

    def assertQuits(self, app):
        res = app.quit_alt_x(10)
        self.assertEqual((res.status, res.stderr), (0, ""), res)

    def test_folder_that_refuses_new_files(self):
        # A new file cannot be made there, so a file that may be written is
        # written in place; a read-only one is refused, whoever the user is.
        app = self.start_editor(files={"locked/old.qib": GOOD_LEVEL, "locked/ro.qib": GOOD_LEVEL})
        locked = os.path.join(app.workdir, "locked")
        os.chmod(os.path.join(locked, "ro.qib"), 0o444)
        self.lock(locked)
        refused = "Operation not permitted" if os.geteuid() == 0 else "Permission denied"
        for name, lines, after in [
                ("new.qib", [NOT_SAVED, failure_line("create", selector_path(app, "locked/new.qib")),
                             refused], None),
                ("ro.qib", [NOT_SAVED, failure_line("write", selector_path(app, "locked/ro.qib")),
                            "it is read-only"], GOOD_LEVEL),
                ("old.qib", [], b"a" * 176)]:
            with self.subTest(name=name):
                self.save(app, "locked/" + name, *lines)
                self.close_alert(app)
                if after is not None:
                    self.assertEqual(app.read_file("locked/" + name), after)
                self.assertEqual(sorted(os.listdir(locked)), ["old.qib", "ro.qib"])
        self.assertQuits(app)

    def test_save_under_a_file_as_if_it_were_a_folder(self):
        # No permission stops root; a path through a regular file fails for all.
        app = self.start_editor(files={"notes": "not a folder\n"})
        self.save(app, "notes/new.qib", NOT_SAVED,
                  failure_line("create", selector_path(app, "notes/new.qib")), "Not a directory")
        self.close_alert(app)
        self.assertEqual(app.read_file("notes"), b"not a folder\n")
        self.assertEqual(sorted(os.listdir(app.workdir)), ["allegro.cfg", "notes", "quib.dat"])
        self.assertQuits(app)

    def test_load_of_a_bad_character_keeps_the_board(self):
        noise, reason = seeded_level_file(seed("editor's level file with a bad character"),
                                          EDITOR_BAD_BYTES)
        app = self.start_editor(files={"good.qib": GOOD_LEVEL, "noise.qib": noise})
        self.load(app, "good.qib")
        self.close_alert(app)
        self.wait_board(app, GOOD_ROWS, "the good level file's board")
        self.load(app, "noise.qib", NOT_LOADED,
                  failure_line("load", selector_path(app, "noise.qib")), reason)
        self.close_alert(app)
        self.wait_board(app, GOOD_ROWS, "the board as it was before the bad file")
        self.assertQuits(app)

    def test_fifo_is_refused_at_once_by_load_and_save(self):
        # Opened, a FIFO without a writer would hold the editor for ever; the
        # alert box comes at once, and the FIFO and the board stay.
        def fifo(workdir):
            os.mkfifo(os.path.join(workdir, "pipe.qib"))
        app = self.start_editor(files={"good.qib": GOOD_LEVEL}, prepare=fifo)
        pipe = os.path.join(app.workdir, "pipe.qib")
        self.load(app, "good.qib")
        self.close_alert(app)
        self.wait_board(app, GOOD_ROWS, "the good level file's board")
        for key, way, headline, step in [("F3", self.load, NOT_LOADED, "open"),
                                         ("F2", self.save, NOT_SAVED, "replace")]:
            with self.subTest(key=key):
                way(app, "pipe.qib", headline, failure_line(step, selector_path(app, "pipe.qib")),
                    "it is a FIFO, not a file")
                self.close_alert(app)
                self.wait_board(app, GOOD_ROWS, "the board kept after %s on the FIFO" % key)
                self.assertTrue(stat.S_ISFIFO(os.lstat(pipe).st_mode),
                                "pipe.qib is no longer a FIFO")
                self.assertEqual(sorted(os.listdir(app.workdir)),
                                 ["allegro.cfg", "good.qib", "pipe.qib", "quib.dat"])
        self.assertQuits(app)


if __name__ == "__main__":
    harness.main()
