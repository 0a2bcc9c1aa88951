"""End-to-end tests of Quib: the real programs (quib, quibed) run in a private
Xvfb, driven with xdotool and looked at in screenshots. This module is the
unittest glue; the harness is the modules beside it:

    places    the source tree and the build folder
    levels    boards and level texts, the built-in levels in play order
    pixels    images (Pillow), colours, texts read against Allegro's font
    xsession  Xvfb, the programs, their windows, keys and the mouse
    screens   Quib's screens: palettes, tiles and board, the status strip,
              the editor's strip, pointer and dialogs

Python 3 with Debian's Pillow (python3-pil); Xvfb and xdotool run outside.
tools/deps.sh installs them all.

Running a test script
---------------------
    /usr/bin/python3 tests/e2e/test_x.py BUILD_DIR [unittest arguments...]

BUILD_DIR holds quib, quibed, quib.dat, data/ (the pictures and level
texts) and tests/e2e/allegro_font.txt, as a build leaves them (see
places.py for what is used without it). ctest runs each script through
quib_e2e_test(NAME SCRIPT [UNITTEST_ARGS...]) in tests/e2e/CMakeLists.txt,
labelled "e2e". Tests may run in parallel: each test has its own Xvfb and
each program its own working directory.

Writing a test (no fixed sleeps: wait for what the screen shows)
--------------
    import os, sys
    sys.dont_write_bytecode = True        # no __pycache__ in the source tree
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import harness, levels, screens

    class MyTest(harness.E2ETestCase):
        def test_something(self):
            app = self.start("quib", ["t.qib"], files={"t.qib": levels.level_text(ROWS)})
            app.wait_for(lambda img: screens.level_number(img) == 1, 15, "Level: 1")
            app.hold("Right", lambda img: screens.board(img)[5][6] == "!")
            res = app.quit_alt_x()
            self.assertEqual(res.status, 0)

    if __name__ == "__main__":
        harness.main()

E2ETestCase gives each test a Session (self.session) and self.start(...)
(Session.start); EditorCase adds the editor as its user works it.
"""
import sys
import unittest

import places
import screens
import xsession


class E2ETestCase(unittest.TestCase):
    """A test with its own X server, stopped with every program it started."""
    maxDiff = None

    def setUp(self):
        self.session = xsession.Session(name=self.id().split(".", 1)[-1])
        self.session.open()
        self.addCleanup(self.session.close)

    def start(self, program, args=(), **kw):
        """Starts a program on the test's X server: xsession.Session.start."""
        return self.session.start(program, args, **kw)

    def assertText(self, img, x, y, text, colour=screens.WHITE, centre=False):
        """Exactly `text` at (x, y) in that colour (see pixels.Image.text_at)."""
        if not img.text_at(x, y, text, colour, centre):
            x0 = x - len(text) * 4 if centre else x
            self.fail("expected %r at (%d, %d), read %r"
                      % (text, x0, y, img.read_text(x0, y, len(text), colour)))


PARK = (200, 462)   # a spot of the editor's strip where nothing is drawn
SAVED = ("It's all good.", "All nice and saved.", "")
LOADED = ("It's all good.", "All nice and loaded.", "")


class EditorCase(E2ETestCase):
    """A test of the editor, which it works as its user does."""

    def start_editor(self, args=(), **kw):
        """Starts quibed (Session.start's arguments) and waits for its frame,
        the editor's pointer where the X pointer is."""
        app = self.start("quibed", args, **kw)
        self.wait_frame(app)
        self.sync_pointer(app)
        return app

    def sync_pointer(self, app):
        """Allegro moves its own pointer by the X pointer's motion, from where
        the library put it, and then warps the X pointer there: one small move
        makes the two agree, and the test then knows where it points."""
        app.xdotool("mousemove_relative", "--", 1, 1, "mousemove_relative", "--", -1, -1)

        def agree(img):
            loc = dict(kv.split(":") for kv in app.xdotool("getmouselocation").split()[:2])
            return screens.pointer(img) == (int(loc["x"]), int(loc["y"]))
        app.wait_for(agree, 10, "the editor's pointer where the X pointer is")

    def wait_frame(self, app, what="the editor's frame"):
        """Waits until the editor shows its frame (no dialog)."""
        return app.wait_for(screens.editor_frame, 10, what)

    def park(self, app):
        """Moves the pointer, which the editor draws into its frame, off the board."""
        app.mouse_move(*PARK)

    def wait_board(self, app, rows, what):
        """Parks the pointer and waits until the board shows `rows`; on
        time-out shows both boards."""
        self.park(app)
        seen = []

        def shows(img):
            seen[:] = [screens.board(img)]
            return seen[0] == rows
        try:
            return app.wait_for(shows, 10, what)
        except AssertionError:
            if seen:
                self.assertEqual("\n".join(seen[0]), "\n".join(rows), what)
            raise

    def wait_item(self, app, code, what=""):
        """Waits until the strip shows the tile of `code` as the item."""
        return app.wait_for(lambda img: screens.item_shown(img) == code, 10,
                            what or "item picture of tile code %d" % code)

    def paint(self, app, cx, cy, button=1):
        """Clicks into the middle of cell (cx, cy)."""
        app.click(cx * screens.TILE + screens.TILE // 2, cy * screens.TILE + screens.TILE // 2,
                  button)

    def save(self, app, name, *lines):
        """F2, `name` typed into the file selector, Enter: waits for the alert
        box with these three lines (the one of a save that worked, if none
        are given) and returns its screenshot."""
        screens.open_selector(app, "F2", "Save file (*.qib)")
        screens.choose_file(app, name)
        return screens.wait_alert(app, lines or SAVED)

    def load(self, app, name, *lines):
        """F3, as save (the alert of a load that worked, if no lines are given)."""
        screens.open_selector(app, "F3", "Load file (*.qib)")
        screens.choose_file(app, name)
        return screens.wait_alert(app, lines or LOADED)

    def close_alert(self, app):
        """Closes the alert box and waits for the editor's frame."""
        screens.close_alert(app)
        self.wait_frame(app, "the editor's frame after the alert box")


def main():
    """Entry point of a test script: `SCRIPT BUILD_DIR [unittest arguments]`."""
    unittest.main(argv=[sys.argv[0]] + places.arguments(), verbosity=2)

