"""End-to-end: quibed's level files. F2 and F3 open Allegro's file selector,
the name is typed into it key by key, the alert box is read and closed with
its "o" key, and the files in the editor's folder are looked at byte for
byte; the game then plays a level that the editor saved.

    /usr/bin/python3 tests/e2e/test_editor_files.py BUILD_DIR [SaveTest|LoadTest|GameTest]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_editor_edit import EMPTY, EditorCase  # noqa: E402

# A board with every item, the corners among its cells.
PATTERN = [
    "#..............>",
    "..!.............",
    "................",
    "......?.........",
    "................",
    "........*.......",
    "................",
    "..........^v....",
    "................",
    ".............<..",
    "!?.............#",
]

# Rows of the file selector's title and of the alert box's first two lines,
# all centred on the screen.
SELECTOR_TITLE_Y = 153
SELECTOR_OK = (270, 312)   # the middle of its OK button
ALERT_Y = (216, 224)
KEY_NAMES = {".": "period", "/": "slash", "-": "minus", "_": "underscore"}
START_FILES = {"allegro.cfg", "quib.dat"}


def centred(img, y, text):
    """True when `text` stands centred on the screen's middle column in row y."""
    return any(img.text_at(320 + d, y, text, centre=True) for d in (0, -1, 1))


class FileCase(EditorCase):

    def type_text(self, app, text):
        """Types `text` a key at a time, as the file selector reads key presses."""
        for ch in text:
            app.press(KEY_NAMES.get(ch, ch), hold=0.03)

    def open_selector(self, app, key, title):
        app.press(key)
        app.wait_for(lambda img: centred(img, SELECTOR_TITLE_Y, title), 10, "the file selector")

    def wait_alert(self, app, first, second):
        return app.wait_for(lambda img: centred(img, ALERT_Y[0], first)
                            and centred(img, ALERT_Y[1], second), 10,
                            "the alert box %r / %r" % (first, second))

    def close_alert(self, app):
        app.press("o")
        self.wait_frame(app, "the editor's frame after the alert box")

    def save(self, app, name, first="It's all good.", second="All nice and saved."):
        self.open_selector(app, "F2", "Save file (*.qib)")
        self.type_text(app, name)
        app.press("Return")
        img = self.wait_alert(app, first, second)
        return img

    def load(self, app, name, first="It's all good.", second="All nice and loaded."):
        self.open_selector(app, "F3", "Load file (*.qib)")
        self.type_text(app, name)
        app.press("Return")
        return self.wait_alert(app, first, second)

    def choose_item(self, app, code):
        """Steps the item with ] or [ until the strip shows tile `code`."""
        while True:
            now = self.item_shown(app.screenshot())
            if now == code:
                return
            app.press("bracketright" if now < code else "bracketleft")
            self.wait_item(app, now + (1 if now < code else -1))

    def paint_rows(self, app, rows):
        """Paints every cell of `rows` that is not empty, item by item."""
        for code in range(1, 9):
            cells = [(x, y) for y, row in enumerate(rows) for x, ch in enumerate(row)
                     if ch == harness.LEGEND[code]]
            if cells:
                self.choose_item(app, code)
                for x, y in cells:
                    self.paint(app, x, y)
        self.wait_board(app, rows, "the board painted")

    def read(self, app, name):
        with open(os.path.join(app.workdir, name), "rb") as fh:
            return fh.read()

    def listing(self, app):
        return set(os.listdir(app.workdir))


class SaveTest(FileCase):

    def test_empty_board_is_saved_as_176_letters_a(self):
        app = self.start_editor()
        self.save(app, "empty.qib")
        # The file is whole by the time the alert box says so.
        self.assertEqual(self.read(app, "empty.qib"), b"a" * 176)
        self.assertEqual(self.listing(app), START_FILES | {"empty.qib"})
        self.close_alert(app)
        self.wait_board(app, EMPTY, "the empty board again")

    def test_name_without_extension_gets_qib(self):
        app = self.start_editor()
        self.paint_rows(app, PATTERN)
        self.save(app, "mine")
        self.close_alert(app)
        self.assertEqual(self.read(app, "mine.qib"), harness.level_text(PATTERN).encode())
        self.assertEqual(self.listing(app), START_FILES | {"mine.qib"})
        self.wait_board(app, PATTERN, "the board as it was painted")

    def test_other_extension_is_kept_and_a_longer_file_is_replaced(self):
        app = self.start_editor(files={"old.lvl": "b" * 1000 + "\n"})
        self.paint_rows(app, PATTERN)
        self.save(app, "old.lvl")
        self.close_alert(app)
        self.assertEqual(self.read(app, "old.lvl"), harness.level_text(PATTERN).encode())
        self.assertEqual(self.listing(app), START_FILES | {"old.lvl"})

    def test_cancel_writes_nothing_and_keeps_the_board(self):
        app = self.start_editor()
        rows = ["#" + "." * 15] + EMPTY[1:]
        self.paint(app, 0, 0)
        self.wait_board(app, rows, "one cell painted")
        # Escape, and OK on the folder as the selector opens with no file
        # name, both cancel.
        for key, title in [("F2", "Save file (*.qib)"), ("F3", "Load file (*.qib)")]:
            for how, close in [("Escape", lambda: app.press("Escape")),
                               ("OK", lambda: app.click(*SELECTOR_OK))]:
                self.open_selector(app, key, title)
                close()
                self.wait_frame(app, "the frame after %s and %s" % (key, how))
                self.wait_board(app, rows, "the board after %s and %s" % (key, how))
        self.assertEqual(self.listing(app), START_FILES)

    def test_failed_save_says_why_and_keeps_the_board(self):
        app = self.start_editor()
        self.paint_rows(app, PATTERN)
        self.save(app, "nofolder/x.qib", "The level was not saved.",
                  "Cannot create x.qib: No such file or directory")
        self.close_alert(app)
        self.wait_board(app, PATTERN, "the board kept after the failed save")
        self.assertEqual(self.listing(app), START_FILES)


class LoadTest(FileCase):

    def test_saved_board_loads_back_into_a_cleared_board(self):
        app = self.start_editor()
        self.paint_rows(app, PATTERN)
        self.save(app, "round")
        self.close_alert(app)
        # Erase with the right button, row by row.
        for y in range(11):
            app.drag(5, y * 40 + 20, 635, y * 40 + 20, button=3, steps=24)
        self.wait_board(app, EMPTY, "the board erased")
        item = self.item_shown(app.screenshot())
        self.load(app, "round.qib")
        self.close_alert(app)
        self.wait_board(app, PATTERN, "the board loaded back")
        self.assertEqual(self.item_shown(app.screenshot()), item, "the item is left alone")

    def test_file_in_lines_with_blanks_loads_as_the_bare_text(self):
        text = harness.level_text(PATTERN)
        laid = "\n".join("  " + text[x * 11:x * 11 + 11] + "\t" for x in range(16)) + "\r\n\n"
        app = self.start_editor(files={"lines.qib": laid})
        self.load(app, "lines.qib")
        self.close_alert(app)
        self.wait_board(app, PATTERN, "the board of the file in lines")

    def test_failed_load_says_why_and_keeps_the_board(self):
        bad = "b" * 40 + "Z" + "a" * 135
        app = self.start_editor(files={"bad.qib": bad, "blank.qib": " \n\t\n"})
        rows = ["#" + "." * 15] + EMPTY[1:]
        self.paint(app, 0, 0)
        self.wait_board(app, rows, "one cell painted")
        for name, why in [("bad.qib", "bad.qib: character 41 is 'Z', not a tile (a to i)"),
                          ("blank.qib", "blank.qib holds no level, only white space"),
                          ("none.qib", "Cannot open none.qib: No such file or directory")]:
            self.load(app, name, "The level was not loaded.", why)
            self.close_alert(app)
            self.wait_board(app, rows, "the board kept after loading %s" % name)


class GameTest(FileCase):

    def test_game_plays_the_level_the_editor_saved(self):
        editor = self.start_editor()
        self.paint_rows(editor, PATTERN)
        self.save(editor, "play")
        self.close_alert(editor)
        level = self.read(editor, "play.qib")
        self.assertEqual(editor.quit_alt_x(10).status, 0)

        game = self.start("quib", ["play.qib"], files={"play.qib": level})
        img = game.wait_for(lambda img: self.board(img) == PATTERN, 15, "the game's board")
        self.assertEqual(harness.level_number(img), 1)
        self.assertEqual(game.quit_alt_x(10).status, 0)


if __name__ == "__main__":
    harness.main()
