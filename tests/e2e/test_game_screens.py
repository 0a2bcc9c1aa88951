"""End-to-end: quib's level-complete screen and the level sequence, with the
built-in levels and with a level file named on the command line. The
no-more-levels screen after the 15th built-in level is the play-through
test's (test_playthrough.py).

    /usr/bin/python3 tests/e2e/test_game_screens.py BUILD_DIR [ScreensTest]
"""
import os
import re
import sys
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import levels  # noqa: E402
from screens import BLACK, WHITE, board, level_number, status_lines, time_seconds  # noqa: E402

# A piece with its target right next to it: one move right completes it.
# The second piece is held by a red block and never moves.
ONE_MOVE = [
    "................",
    "................",
    "................",
    "...!?...........",
    "................",
    "................",
    "................",
    "..........!#....",
    "................",
    "................",
    "................",
]

# The piece travels to its target. The right move's scan visits the columns
# from 15 down to 0, and when the move fills the last target the level ends
# inside the scan: after SPACE the scan goes on over the new board, so the
# pieces of the new board in the columns still to visit (left of the
# target's neighbour) begin one cell further right.
TRAVEL = [
    "................",
    "................",
    "................",
    "...!....?.......",
    "................",
    "................",
    "#...............",
    "!...............",
    "................",
    "................",
    "................",
]
TRAVEL_AGAIN = [
    "................",
    "................",
    "................",
    "....!...?.......",
    "................",
    "................",
    "#...............",
    ".!..............",
    "................",
    "................",
    "................",
]

COMPLETE = re.compile(r"LEVEL (\d+) COMPLETE in (\d+) SECONDS")
CONTINUE = "Press SPACE to Continue"


class ScreensTest(harness.E2ETestCase):

    def is_complete_screen(self, img):
        return img.text_at(320, 244, CONTINUE, WHITE, centre=True)

    def check_complete_screen(self, img, level, max_seconds):
        """The level-complete picture: two white lines centred on x 320 at
        rows 236 and 244, everything else black."""
        line = img.read_line(236, WHITE)
        m = COMPLETE.fullmatch(line)
        self.assertTrue(m, "read %r at row 236" % line)
        self.assertEqual(int(m.group(1)), level, line)
        self.assertLessEqual(int(m.group(2)), max_seconds, line)
        self.assertText(img, 320, 236, line, centre=True)
        self.assertText(img, 320, 244, CONTINUE, centre=True)
        # The white band of the second line: 23 characters of 8 pixels,
        # 184 pixels centred on 320 (the ink lies within that box).
        x0, _, x1, _ = img.bbox(WHITE, 0, 244, 640, 8)
        self.assertTrue(228 <= x0 <= 232 and 407 <= x1 <= 411, (x0, x1))
        x0, y0, x1, y1 = img.bbox(WHITE)
        self.assertTrue(y0 >= 236 and y1 <= 251, "white outside rows 236 to 251")
        self.assertEqual(set(img.colours()), {BLACK, WHITE})
        return int(m.group(2))

    def check_stays(self, app, seconds=1.5):
        """The screen waits for SPACE: it stays as it is meanwhile."""
        first = app.screenshot()
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.assertTrue(app.screenshot().same(first), "the level-complete screen changed")

    def recorded_solution(self, n):
        with open(levels.level_source(n)) as fh:
            for line in fh:
                if line.startswith("solution:"):
                    return line.split(":", 1)[1].strip()
        return ""

    def test_builtin_level_complete_then_level_2(self):
        level1 = levels.builtin_level(1)
        level2 = levels.builtin_level(2)
        app = self.start("quib")
        app.wait_for(lambda i: board(i) == level1 and level_number(i) == 1, 15,
                     "built-in level 1")
        # Holding the right arrow solves built-in level 1 (its recorded
        # solution is right moves only).
        self.assertRegex(self.recorded_solution(1), r"\AR+\Z",
                         "this test plays built-in level 1 by holding the right arrow")
        img = app.hold("Right", self.is_complete_screen, 10, "the level-complete screen")
        self.check_complete_screen(img, 1, 3)
        self.check_stays(app)
        img = app.hold("space", lambda i: board(i) == level2 and level_number(i) == 2,
                       10, "built-in level 2 with Level: 2")
        self.assertIn(time_seconds(img), (0, 1), status_lines(img))
        res = app.quit_alt_x(10)
        self.assertEqual(res.status, 0, res)
        self.assertRegex(res.stdout, r"\AThe End\.  Total time wasted this session: 0:\d\d\Z")

    def test_level_file_is_played_again_after_completion(self):
        app = self.start("quib", ["one.qib"], files={"one.qib": levels.level_text(ONE_MOVE)})
        app.wait_for(lambda i: board(i) == ONE_MOVE and level_number(i) == 1, 15,
                     "the level file's board with Level: 1")
        # Two seconds on the level, then complete it: the screen tells them.
        app.wait_for(lambda i: time_seconds(i) == 2, 10, "Time: 2")
        img = app.hold("Right", self.is_complete_screen, 10, "the first level-complete screen")
        seconds = self.check_complete_screen(img, 1, 3)
        self.assertGreaterEqual(seconds, 2)
        self.check_stays(app)
        # SPACE: the same file again, counted as the second level, time at 0.
        img = app.hold("space", lambda i: board(i) == ONE_MOVE and level_number(i) == 2,
                       10, "the level file again with Level: 2")
        self.assertIn(time_seconds(img), (0, 1), status_lines(img))
        img = app.hold("Right", self.is_complete_screen, 10, "the second level-complete screen")
        self.check_complete_screen(img, 2, 2)
        img = app.hold("space", lambda i: board(i) == ONE_MOVE and level_number(i) == 3,
                       10, "the level file again with Level: 3")
        res = app.quit_alt_x(10)
        self.assertEqual(res.status, 0, res)
        self.assertRegex(res.stdout, r"\AThe End\.  Total time wasted this session: 0:\d\d\Z")
        self.assertEqual(res.stderr, "")

    def test_completing_move_goes_on_over_the_next_board(self):
        app = self.start("quib", ["travel.qib"], files={"travel.qib": levels.level_text(TRAVEL)})
        app.wait_for(lambda i: board(i) == TRAVEL, 15, "the level file's board")
        img = app.hold("Right", self.is_complete_screen, 10, "the level-complete screen")
        self.check_complete_screen(img, 1, 3)
        app.hold("space", lambda i: board(i) == TRAVEL_AGAIN and level_number(i) == 2,
                 10, "the level file again, its pieces moved on by the completing move")
        self.assertEqual(app.quit_alt_x(10).status, 0)


if __name__ == "__main__":
    harness.main()
