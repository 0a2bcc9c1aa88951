"""End-to-end: quib's start-up, its command line, Alt-X and the closing line,
and the two start-up failures.

    /usr/bin/python3 tests/e2e/test_game_start.py BUILD_DIR [StartTest|ErrorTest]
"""
import os
import re
import sys

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import levels  # noqa: E402
import screens  # noqa: E402

CLOSING = re.compile(r"The End\.  Total time wasted this session: 0:0([1-3])")

# A board of our own: pieces, a target, blocks and an arrow tile.
OWN_BOARD = [
    "?...............",
    ".....*..........",
    "....#...........",
    "..!.#...........",
    "................",
    "........^.......",
    "................",
    "...........v....",
    ".!..............",
    "................",
    "#.......!....<>.",
]


class StartTest(harness.E2ETestCase):

    def wait_board(self, app, rows, what):
        return app.wait_for(lambda img: screens.board(img) == rows, 15, what)

    def test_no_argument_plays_builtin_levels_and_alt_x_ends(self):
        app = self.start("quib")
        self.assertEqual(app.geometry()[2:], (640, 480))
        first = self.wait_board(app, levels.builtin_level(1), "built-in level 1")
        self.assertEqual(screens.level_number(first), 1)
        # About two seconds of play, told by the level's clock on the screen.
        app.wait_for(lambda img: screens.time_seconds(img) == 2, 10, "Time: 2")
        res = app.quit_alt_x(10)
        self.assertEqual(res.status, 0, res)
        self.assertRegex(res.stdout, r"\A" + CLOSING.pattern + r"\Z")
        self.assertEqual(res.stderr, "")

    def test_two_arguments_play_builtin_levels(self):
        app = self.start("quib", ["one.qib", "two.qib"])
        self.wait_board(app, levels.builtin_level(1), "built-in level 1")
        res = app.quit_alt_x(10)
        self.assertEqual(res.status, 0, res)
        self.assertTrue(res.stdout.startswith("The End.  Total time wasted this session: 0:"), res)

    def test_level_file_is_played(self):
        app = self.start("quib", ["own.qib"], files={"own.qib": levels.level_text(OWN_BOARD)})
        img = self.wait_board(app, OWN_BOARD, "the level file's board")
        self.assertEqual(screens.level_number(img), 1)
        res = app.quit_alt_x(10)
        self.assertEqual(res.status, 0, res)
        self.assertRegex(res.stdout, r"\AThe End\.  Total time wasted this session: 0:0\d\Z")

    def test_level_file_with_white_space_is_the_same_board(self):
        text = levels.level_text(OWN_BOARD)
        laid_out = "\n".join(" ".join(text[k:k + 11]) for k in range(0, 176, 11)) + "\n\n"
        app = self.start("quib", ["lines.qib"], files={"lines.qib": laid_out})
        self.wait_board(app, OWN_BOARD, "the board of the laid-out level file")
        self.assertEqual(app.quit_alt_x(10).status, 0)


class ErrorTest(harness.E2ETestCase):

    def test_missing_level_file(self):
        app = self.start("quib", ["nofile.qib"], wait_window=False)
        res = app.wait_exit(20)
        self.assertEqual(res.status, 1, res)
        self.assertEqual(res.stdout, "")
        self.assertEqual(res.stderr,
                         "quib: cannot read level file nofile.qib: No such file or directory\n")

    def test_missing_datafile(self):
        app = self.start("quib", dat=False, wait_window=False)
        res = app.wait_exit(20)
        self.assertEqual(res.status, 1, res)
        self.assertEqual(res.stdout, "")
        self.assertEqual(res.stderr, "quib: cannot load quib.dat: No such file or directory\n")


if __name__ == "__main__":
    harness.main()
