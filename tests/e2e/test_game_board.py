"""End-to-end: quib's board and status strip, the arrow keys and the gravity,
R (restart) and H (help).

    /usr/bin/python3 tests/e2e/test_game_board.py BUILD_DIR [BoardTest|HelpTest]
"""
import os
import sys
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import levels  # noqa: E402
import pixels  # noqa: E402
import places  # noqa: E402
import screens  # noqa: E402
from screens import BLACK, board, level_number, status_lines, time_seconds  # noqa: E402


def replace_row(rows, y, row):
    """The board `rows` with row y replaced."""
    out = list(rows)
    out[y] = row
    return out


# The "?" in the top-right corner is out of reach (no move up while the
# gravity pulls down), so this level never completes.
MOVES = [
    "...............?",
    "................",
    "................",
    "..!...#.........",
    "................",
    "................",
    ".!..............",
    "................",
    "................",
    "................",
    "................",
]
AFTER_RIGHT = [
    "...............?",
    "................",
    "................",
    ".....!#.........",
    "................",
    "................",
    "...............!",
    "................",
    "................",
    "................",
    "................",
]
AFTER_DOWN = [
    "...............?",
    "................",
    "................",
    "......#.........",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    ".....!.........!",
]
AFTER_LEFT = replace_row(AFTER_DOWN, 10, "!!..............")

# Moved left, the piece runs into the "^" tile: it stays, and the gravity
# pulls up from then on, so the up key (held with the left key, which keeps
# running the piece into the tile) takes it up and left to the corner.
ARROW = [
    "...............?",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    ".^...!..........",
    "................",
    "................",
]
ARROW_LEFT = replace_row(ARROW, 8, ".^!.............")
ARROW_UP = replace_row(replace_row(ARROW, 8, ".^.............."), 0, "!..............?")


class GameCase(harness.E2ETestCase):

    def start_level(self, rows, name="lvl.qib"):
        app = self.start("quib", [name], files={name: levels.level_text(rows)})
        img = self.wait_board(app, rows, "the level's first board")
        return app, img

    def wait_board(self, app, rows, what, timeout=15):
        return app.wait_for(lambda img: board(img) == rows and level_number(img) == 1,
                            timeout, what)

    def hold_to_board(self, app, keys, rows, what, timeout=10):
        return app.hold(keys, lambda img: board(img) == rows, timeout, what)

    def wait_next_second(self, app, img):
        """Waits until the level's clock on the screen has moved on."""
        t = time_seconds(img)
        self.assertIsNotNone(t, status_lines(img))
        return app.wait_for(lambda i: (time_seconds(i) or -1) > t, 5, "Time past %d" % t)

    def assertShadow(self, img, x, y, text):
        glyphs = pixels.font().ink(text)   # 8 rows of a byte a character
        n = len(text)
        ink = {(x + 8 * (k % n) + b, y + k // n) for k, byte in enumerate(glyphs)
               for b in range(8) if byte & (0x80 >> b)}
        shadow = {(px + 1, py + 1) for px, py in ink} - ink
        wrong = [p for p in shadow if img.pixel(*p) != BLACK]
        self.assertEqual(wrong, [], "shadow of %r" % text)

    def assertBoard(self, img, rows):
        self.assertEqual(board(img), rows)

    def quit(self, app):
        res = app.quit_alt_x(10)
        self.assertEqual(res.status, 0, res)
        self.assertTrue(res.stdout.startswith("The End.  Total time wasted this session: "), res)


class BoardTest(GameCase):

    def test_arrow_keys_move_the_pieces(self):
        app, img = self.start_level(MOVES)
        img = self.hold_to_board(app, "Right", AFTER_RIGHT, "the pieces moved right")
        # Nothing moves once the key is up.
        img = self.wait_next_second(app, img)
        self.assertBoard(img, AFTER_RIGHT)
        # No move up while the gravity pulls down: a second of Up does nothing.
        app.key_down("Up")
        try:
            img = self.wait_next_second(app, app.screenshot())
            img = self.wait_next_second(app, img)
        finally:
            app.key_up("Up")
        self.assertBoard(img, AFTER_RIGHT)
        self.hold_to_board(app, "Down", AFTER_DOWN, "the pieces moved down")
        self.hold_to_board(app, "Left", AFTER_LEFT, "the pieces moved left into a line")
        self.quit(app)

    def test_arrow_tile_turns_the_gravity(self):
        app, img = self.start_level(ARROW)
        app.key_down("Left")
        try:
            self.wait_board(app, ARROW_LEFT, "the piece stopped at the arrow tile")
            # While the gravity pulls down, the up key does nothing (the
            # piece would stay at the arrow tile); once the left move has run
            # the piece into the "^", the up move of the same step runs.
            self.hold_to_board(app, "Up", ARROW_UP, "the piece moved up under the new gravity")
        finally:
            app.key_up("Left")
        self.quit(app)

    def test_status_strip(self):
        app, img = self.start_level(MOVES)
        first = time_seconds(img)
        self.assertIn(first, (0, 1), status_lines(img))
        self.assertText(img, 320, 450, "<H> Help", centre=True)
        self.assertText(img, 320, 460, "<ALT-X> Exit", centre=True)
        # Each text has its shadow in colour 0 one pixel down and right.
        self.assertShadow(img, 10, 450, "Level: 1")
        self.assertShadow(img, 320 - 4 * len("<H> Help"), 450, "<H> Help")
        # The status picture fills the strip behind the texts.
        self.assertGreater(len(img.colours(0, 440, 640, 40)), 4)
        # The time counts in seconds.
        app.wait_for(lambda i: time_seconds(i) == first + 1, 5, "Time +1")
        t1 = time.monotonic()
        img2 = app.wait_for(lambda i: time_seconds(i) == first + 3, 6, "Time +3")
        t3 = time.monotonic()
        # Whole seconds of real time, not frames or logic steps (a loose
        # bound: the screenshots only sample the clock).
        self.assertTrue(1.0 < t3 - t1 < 5.0, "two seconds on the strip took %.2f s" % (t3 - t1))
        self.assertEqual(level_number(img2), 1)
        self.quit(app)

    def test_r_restarts_the_level(self):
        app, img = self.start_level(MOVES)
        self.hold_to_board(app, "Right", AFTER_RIGHT, "the pieces moved right")
        self.hold_to_board(app, "Down", AFTER_DOWN, "the pieces moved down")
        before = time_seconds(app.screenshot())
        img = self.hold_to_board(app, "r", MOVES, "the level started again")
        # The level's time goes on: R does not reset it.
        self.assertGreaterEqual(time_seconds(img), before)
        self.assertEqual(level_number(img), 1)
        # And the restarted level plays.
        self.hold_to_board(app, "Right", AFTER_RIGHT, "the pieces moved right again")
        self.quit(app)


class HelpTest(GameCase):

    def help_colour(self, index):
        return screens.palette("helppal")[index]

    def is_help_page(self, img):
        return (img.text_at(320, 470, "Press SPACE to Go Back", self.help_colour(224), centre=True)
                and img.crop(0, 0, 640, 220).same(self.help_picture))

    def test_h_shows_the_help_page_until_space(self):
        self.help_picture = pixels.Image.open(
            places.in_build("data", "art", "help.bmp")).crop(0, 0, 640, 220)
        app, img = self.start_level(MOVES)
        img = self.hold_to_board(app, "Right", AFTER_RIGHT, "the pieces moved right")
        before = time_seconds(img)

        img = app.hold("h", self.is_help_page, 10, "the help page")
        # The page, in the help palette.
        self.assertText(img, 20, 250, "In Quib, the goal is to navigate all the !s through "
                        "the red blocks to all", self.help_colour(208))
        self.assertText(img, 320, 350, "    <R> Restart the level", self.help_colour(193), centre=True)
        self.assertText(img, 320, 370, "<Alt-X> Exit the game    ", self.help_colour(193), centre=True)
        self.assertEqual(img.read_line(410, self.help_colour(10)),
                         "WARNING: In order to play this game, you must agree to worship Ebrik and")
        self.assertEqual(status_lines(img), ("", ""))

        # It stays up, H released, for as long as SPACE is not pressed: a
        # few seconds of screenshots, all of the help page.
        end = time.monotonic() + 4
        while time.monotonic() < end:
            self.assertTrue(self.is_help_page(app.screenshot()), "the help page went away")

        img = app.hold("space", lambda i: board(i) == AFTER_RIGHT and
                       level_number(i) == 1, 10, "the board back after SPACE")
        # The help page's seconds do not count for the level.
        img = app.wait_for(lambda i: time_seconds(i) is not None, 5, "Time readable")
        after = time_seconds(img)
        self.assertLessEqual(after, before + 2, "Time %d before the help page, %d after" % (before, after))
        # Back to the game: the next second comes, the board plays on.
        img = self.wait_next_second(app, img)
        self.assertBoard(img, AFTER_RIGHT)
        self.hold_to_board(app, "Down", AFTER_DOWN, "the pieces moved down after the help page")
        self.quit(app)


if __name__ == "__main__":
    harness.main()
