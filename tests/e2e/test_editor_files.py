"""End-to-end: quibed's level files. F2 and F3 open Allegro's file selector,
the name is typed into it key by key, the alert box is read and closed, and
the files in the editor's folder are looked at byte for byte; the game then
plays a level that the editor saved. FolderTest saves
in real folders: deep ones, through a symbolic link, and under a name
longer than the file selector once took.

    /usr/bin/python3 tests/e2e/test_editor_files.py BUILD_DIR \
        [SaveTest|LoadTest|GameTest|FolderTest]
"""
import os
import sys

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import levels  # noqa: E402
import screens  # noqa: E402
from screens import board, failure_line, item_shown, selector_path  # noqa: E402

EMPTY = ["." * 16] * 11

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

# A few cells of a few items, quick to paint.
FEW = ["#..............."] + EMPTY[1:3] + ["....!?.........."] + EMPTY[4:10] + ["...............>"]

SELECTOR_OK = (270, 312)   # the middle of the file selector's OK button
START_FILES = {"allegro.cfg", "quib.dat"}


class FileCase(harness.EditorCase):

    def choose_item(self, app, code):
        """Steps the item with ] or [ until the strip shows tile `code`."""
        while True:
            now = item_shown(app.screenshot())
            if now == code:
                return
            app.press("bracketright" if now < code else "bracketleft")
            self.wait_item(app, now + (1 if now < code else -1))

    def paint_rows(self, app, rows):
        """Paints every cell of `rows` that is not empty, item by item."""
        for code in range(1, 9):
            cells = [(x, y) for y, row in enumerate(rows) for x, ch in enumerate(row)
                     if ch == levels.LEGEND[code]]
            if cells:
                self.choose_item(app, code)
                for x, y in cells:
                    self.paint(app, x, y)
        self.wait_board(app, rows, "the board painted")

    def listing(self, app):
        return set(os.listdir(app.workdir))


class SaveTest(FileCase):

    def test_empty_board_is_saved_as_176_letters_a(self):
        app = self.start_editor()
        self.save(app, "empty.qib")
        # The file is whole by the time the alert box says so.
        self.assertEqual(app.read_file("empty.qib"), b"a" * 176)
        self.assertEqual(self.listing(app), START_FILES | {"empty.qib"})
        self.close_alert(app)
        self.wait_board(app, EMPTY, "the empty board again")

    def test_name_without_extension_gets_qib(self):
        app = self.start_editor()
        self.paint_rows(app, PATTERN)
        self.save(app, "mine")
        self.close_alert(app)
        self.assertEqual(app.read_file("mine.qib"), levels.level_text(PATTERN).encode())
        self.assertEqual(self.listing(app), START_FILES | {"mine.qib"})
        self.wait_board(app, PATTERN, "the board as it was painted")

    def test_other_extension_is_kept_and_a_longer_file_is_replaced(self):
        app = self.start_editor(files={"old.lvl": "b" * 1000 + "\n"})
        self.paint_rows(app, PATTERN)
        self.save(app, "old.lvl")
        self.close_alert(app)
        self.assertEqual(app.read_file("old.lvl"), levels.level_text(PATTERN).encode())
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
                screens.open_selector(app, key, title)
                close()
                self.wait_frame(app, "the frame after %s and %s" % (key, how))
                self.wait_board(app, rows, "the board after %s and %s" % (key, how))
        self.assertEqual(self.listing(app), START_FILES)

    def test_failed_save_says_why_and_keeps_the_board(self):
        app = self.start_editor()
        self.paint_rows(app, PATTERN)
        self.save(app, "nofolder/x.qib", "The level was not saved.",
                  failure_line("create", selector_path(app, "nofolder/x.qib")),
                  "No such file or directory")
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
        item = item_shown(app.screenshot())
        self.load(app, "round.qib")
        self.close_alert(app)
        self.wait_board(app, PATTERN, "the board loaded back")
        self.assertEqual(item_shown(app.screenshot()), item, "the item is left alone")

    def test_file_in_lines_with_blanks_loads_as_the_bare_text(self):
        text = levels.level_text(PATTERN)
        laid = "\n".join("  " + text[x * 11:x * 11 + 11] + "\t" for x in range(16)) + "\r\n\n"
        app = self.start_editor(files={"lines.qib": laid})
        self.load(app, "lines.qib")
        self.close_alert(app)
        self.wait_board(app, PATTERN, "the board of the file in lines")

    def test_f2_and_f3_held_together_save_then_load(self):
        app = self.start_editor(files={"other.qib": levels.level_text(PATTERN)})
        self.paint_rows(app, FEW)
        # F2 and F3 must both be down when the editor looks, which two presses
        # one after the other cannot promise: the editor might see F2 alone.
        # While ] is held the editor waits for its release and looks at
        # nothing else (the item is already the last, so ] changes nothing);
        # F2 and F3 go down meanwhile, and its next look finds both.
        app.key_down("bracketright")
        app.key_down("F2")
        app.key_down("F3")
        app.key_up("bracketright")
        screens.wait_selector(app, "Save file (*.qib)")
        screens.choose_file(app, "both")
        screens.wait_alert(app, harness.SAVED)
        self.assertEqual(app.read_file("both.qib"), levels.level_text(FEW).encode())
        # Both keys still down: the load comes next in the same step. Were
        # the keys looked at again first, F2 would save once more.
        app.press("Return")
        screens.wait_selector(app, "Load file (*.qib)")
        app.key_up("F3")
        app.key_up("F2")
        screens.choose_file(app, "other.qib")
        screens.wait_alert(app, harness.LOADED)
        self.close_alert(app)
        self.wait_board(app, PATTERN, "the board of the file loaded")
        self.assertEqual(self.listing(app), START_FILES | {"both.qib", "other.qib"})

    def test_failed_load_says_why_and_keeps_the_board(self):
        bad = "b" * 40 + "Z" + "a" * 135
        app = self.start_editor(files={"bad.qib": bad, "blank.qib": " \n\t\n"})
        rows = ["#" + "." * 15] + EMPTY[1:]
        self.paint(app, 0, 0)
        self.wait_board(app, rows, "one cell painted")
        for name, step, why in [
                ("bad.qib", "load", "character 41 is 'Z', not a tile (a to i)"),
                ("blank.qib", "load", "it holds no level, only white space or nothing"),
                ("none.qib", "open", "No such file or directory")]:
            self.load(app, name, "The level was not loaded.",
                      failure_line(step, selector_path(app, name)), why)
            self.close_alert(app)
            self.wait_board(app, rows, "the board kept after loading %s" % name)


class GameTest(FileCase):

    def test_game_plays_the_level_the_editor_saved(self):
        editor = self.start_editor()
        self.paint_rows(editor, PATTERN)
        self.save(editor, "play")
        self.close_alert(editor)
        level = editor.read_file("play.qib")
        self.assertEqual(editor.quit_alt_x(10).status, 0)

        game = self.start("quib", ["play.qib"], files={"play.qib": level})
        img = game.wait_for(lambda img: board(img) == PATTERN, 15, "the game's board")
        self.assertEqual(screens.level_number(img), 1)
        self.assertEqual(game.quit_alt_x(10).status, 0)


class FolderTest(FileCase):

    def test_deep_folder_takes_a_long_typed_name_whole(self):
        app = self.start_editor(folder="home-of-someone/levels/second-season/"
                                       "drafts-that-may-change-yet/for-the-new-players",
                                folder_length=120)
        name = "a-level-for-the-new-team-1.qib"
        # A failure names the file with the end of its path, in a box that
        # stays on the screen.
        img = self.load(app, "not-there.qib", "The level was not loaded.",
                        failure_line("open", selector_path(app, "not-there.qib")),
                        "No such file or directory")
        self.assertTrue(screens.whole_on_screen(img), "the alert box is wider than the screen")
        self.close_alert(app)

        self.paint_rows(app, FEW)
        self.save(app, name)
        self.assertEqual(app.read_file(name), levels.level_text(FEW).encode())
        self.assertEqual(self.listing(app), START_FILES | {name})
        self.close_alert(app)
        for y, row in enumerate(FEW):
            for x, ch in enumerate(row):
                if ch != ".":
                    self.paint(app, x, y, button=3)
        self.wait_board(app, EMPTY, "the board erased")
        self.load(app, name)
        self.close_alert(app)
        self.wait_board(app, FEW, "the board loaded back")

    def test_save_onto_a_link_writes_its_target_and_keeps_the_link(self):
        def link(workdir):
            os.symlink("shared/level.qib", os.path.join(workdir, "mine.qib"))
        app = self.start_editor(files={"shared/level.qib": "b" * 176}, prepare=link)
        self.paint_rows(app, FEW)
        self.save(app, "mine.qib")
        self.close_alert(app)
        mine = os.path.join(app.workdir, "mine.qib")
        self.assertTrue(os.path.islink(mine), "mine.qib is no longer a link")
        self.assertEqual(os.readlink(mine), "shared/level.qib")
        self.assertEqual(app.read_file("shared/level.qib"), levels.level_text(FEW).encode())
        self.assertEqual(self.listing(app), START_FILES | {"mine.qib", "shared"})
        self.assertEqual(os.listdir(os.path.join(app.workdir, "shared")), ["level.qib"])

    def test_name_longer_than_the_old_field_is_saved_whole(self):
        # In a folder of 54 characters, the 63 that the file selector once
        # took ended just after "keep.qib", and the save went over that file.
        old = levels.level_text(["#" * 16] * 11).encode()
        app = self.start_editor(files={"keep.qib": old}, folder="shared-levels-of-the-team",
                                folder_length=54)
        self.paint_rows(app, FEW)
        self.save(app, "keep.qib_v2.qib")
        self.close_alert(app)
        self.assertEqual(app.read_file("keep.qib"), old)
        self.assertEqual(app.read_file("keep.qib_v2.qib"), levels.level_text(FEW).encode())
        self.assertEqual(self.listing(app), START_FILES | {"keep.qib", "keep.qib_v2.qib"})


if __name__ == "__main__":
    harness.main()
