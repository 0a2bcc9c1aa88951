#!/usr/bin/env python3
"""Takes the README's screenshots again, with the end-to-end harness: the
game's board (built-in level 15 as it starts), its help page, and the editor
with a small level painted. Writes docs/game.png, docs/help.png and
docs/editor.png. Usage (after a build):

    /usr/bin/python3 tools/screenshots.py [BUILD_DIR]
"""
import os
import sys

sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
docs = os.path.join(ROOT, "docs")


def shot(app, name):
    path = os.path.join(docs, name)
    app.screenshot().save_png(path)
    print("wrote", path)


with harness.Session(build, "screenshots") as session:
    # The game on its last built-in level, a level file of the same board.
    last = harness.level_text(harness.builtin_level(15, build))
    game = session.start("quib", ["last.qib"], files={"last.qib": last})
    game.wait_for(lambda img: harness.board(img, build) == harness.builtin_level(15, build),
                  10, "the board of level 15")
    shot(game, "game.png")
    game.press("h")
    pal = harness.palette("helppal")
    game.wait_for(lambda img: img.read_line(470, pal[224]) == "Press SPACE to Go Back",
                  15, "the help page")
    shot(game, "help.png")
    game.press("space")
    game.quit_alt_x()
    game.wait_exit(10)

    # The editor with a few items painted: left clicks, the item chosen with ].
    editor = session.start("quibed")
    x0, y0, _, _ = editor.geometry()
    for item, cells in enumerate([[(3, 8), (4, 8), (5, 8), (6, 8), (7, 8)],
                                  [(4, 7)], [(10, 7)], [], [(12, 5)]]):
        for cx, cy in cells:
            editor.click(cx * 40 + 20, cy * 40 + 20)
        editor.press("bracketright")
    editor.wait_for(lambda img: harness.board(img, build)[7][4] == "!", 10, "the painted board")
    editor.mouse_move(250, 300)
    shot(editor, "editor.png")
    editor.quit_alt_x()
    editor.wait_exit(10)
