"""End-to-end: quibed's start-up, its frame, painting with the mouse, the
choice of the item with [ and ], Alt-X, and the start-up failures.

    /usr/bin/python3 tests/e2e/test_editor_edit.py BUILD_DIR [StartTest|PaintTest|FailureTest]
"""
import os
import sys

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import levels  # noqa: E402
from screens import BLACK, board, item_shown, pointer_at  # noqa: E402

EMPTY = ["." * 16] * 11
KEY_HELP = [(440, "[ and ] - Cycle through the items"), (450, "F2      - Save file"),
            (460, "F3      - Load file"), (470, "Alt-X   - Exit")]


class StartTest(harness.EditorCase):

    def test_first_frame_shows_empty_board_item_and_key_help(self):
        app = self.start_editor()
        self.assertEqual(app.geometry()[2:], (640, 480))
        # The editor draws the pointer into its frame, here over cell (8, 6),
        # and when it moves on to cell (15, 0) it leaves nothing behind.
        app.mouse_move(330, 250)
        app.wait_for(lambda img: board(img) == EMPTY[:6] + ["........~......."] + EMPTY[7:],
                     10, "the pointer over (8, 6) only")
        app.mouse_move(620, 20)
        img = app.wait_for(lambda img: board(img) == ["...............~"] + EMPTY[1:], 10,
                           "the pointer over (15, 0) only")
        self.assertEqual(item_shown(img), 1, "item 0 is the red block")
        for y, text in KEY_HELP:
            self.assertText(img, 366, y, text)
        # Nothing else in the strip: left of the label, above and below it,
        # between the item and the key help, right of and below the key help.
        for x, y, w, h in [(0, 440, 10, 40), (10, 440, 72, 16), (10, 464, 72, 16),
                           (122, 440, 244, 40), (630, 440, 10, 40), (366, 478, 274, 2)]:
            self.assertEqual(img.count(BLACK, x, y, w, h), w * h, (x, y, w, h))

    def test_arguments_are_ignored_and_alt_x_ends_quietly(self):
        level = levels.level_text(["#" * 16] * 11)
        app = self.start_editor(["full.qib", "two"], files={"full.qib": level})
        self.wait_board(app, EMPTY, "an empty board despite the arguments")
        # Alt alone and X alone do not end the editor.
        app.press("alt")
        app.press("x")
        self.paint(app, 0, 0)
        rows = ["#" + "." * 15] + EMPTY[1:]
        self.wait_board(app, rows, "a cell painted after Alt and X alone")
        res = app.quit_alt_x(10)
        self.assertEqual((res.status, res.stdout, res.stderr), (0, "", ""))


class PaintTest(harness.EditorCase):

    def test_drag_paints_right_button_erases_strip_writes_nothing(self):
        app = self.start_editor()
        app.drag(20, 20, 300, 20)
        self.wait_board(app, ["########........"] + EMPTY[1:], "a left drag over row 0")
        app.drag(60, 20, 140, 20, button=3)
        self.wait_board(app, ["#...####........"] + EMPTY[1:], "a right drag over cells 1 to 3")
        # Clicks anywhere in the strip, the last pixel row and column too.
        for x, y in [(20, 440), (100, 460), (639, 479), (400, 445)]:
            app.click(x, y)
        # The strip's top row against the board's bottom one, and the right edge.
        app.click(20, 439)
        app.click(639, 0)
        self.wait_board(app, ["#...####.......#"] + EMPTY[1:10] + ["#..............."],
                        "cells at pixel row 439 and column 639, none from the strip")

    def test_a_drag_into_the_strip_stops_and_paints_again_back_on_the_board(self):
        app = self.start_editor()
        app.drag(180, 300, 180, 479, steps=12)
        rows = EMPTY[:7] + ["....#..........."] * 4
        self.wait_board(app, rows, "a drag down column 4 into the strip")
        # Along the strip and back up onto the board, the button held; each
        # place is seen once the editor draws its pointer there.
        app.mouse_move(180, 470)
        app.mouse_down(1)
        try:
            for x, y in [(200, 470), (240, 470), (280, 470), (300, 430), (300, 390)]:
                app.mouse_move(x, y)
                app.wait_for(lambda img: pointer_at(img, x, y), 10, "the pointer at (%d, %d)" % (x, y))
        finally:
            app.mouse_up(1)
        rows = EMPTY[:7] + ["....#..........."] * 2 + ["....#..#........", "....#..#........"]
        self.wait_board(app, rows, "cells painted back on the board only")

    def test_brackets_choose_each_item_once_per_press_within_0_to_7(self):
        app = self.start_editor()
        self.park(app)
        self.wait_item(app, 1)
        for item in range(8):
            if item:
                app.press("bracketright")
                self.wait_item(app, item + 1, "item %d after ]" % item)
            self.paint(app, item, 5)
        self.wait_board(app, EMPTY[:5] + ["#!?*^v<>........"] + EMPTY[6:], "each item painted")
        # ] at item 7 stays; [ then gives 6, so ] did not step past 7.
        app.press("bracketright")
        app.press("bracketleft")
        self.wait_item(app, 7, "item 6 after ] at 7 and [")
        # However long [ is held, it steps once.
        app.press("bracketleft", hold=1.0)
        self.wait_item(app, 6, "item 5 after a long [")
        for item in (4, 3, 2, 1, 0):
            app.press("bracketleft")
            self.wait_item(app, item + 1, "item %d after [" % item)
        app.press("bracketleft")
        app.press("bracketright")
        self.wait_item(app, 2, "item 1 after [ at 0 and ]")


class FailureTest(harness.EditorCase):
    """Start-up that cannot go on: one line on stderr, status 1 (damaged
    datafiles are in test_bad_files.py)."""

    def expect_failure(self, message, **kw):
        app = self.start("quibed", wait_window=False, **kw)
        res = app.wait_exit(15)
        self.assertEqual((res.status, res.stdout, res.stderr), (1, "", "quibed: %s\n" % message))

    def test_missing_quib_dat(self):
        self.expect_failure("cannot load quib.dat: No such file or directory", dat=False)

    def test_no_graphics_mode(self):
        # Without a system driver there is no graphics driver either.
        self.expect_failure(
            "cannot set the 640 x 480 graphics mode: Unable to find a suitable graphics driver",
            config=False, files={"allegro.cfg": "[system]\nsystem = NONE\n"})


if __name__ == "__main__":
    harness.main()
