#!/usr/bin/env python3
"""Takes the README's screenshots again, with the end-to-end harness: the
game's board (the last built-in level as it starts), its help page, and the
editor with a small level painted. Writes docs/game.png, docs/help.png and
docs/editor.png. Usage (after a build):

    /usr/bin/python3 tools/screenshots.py [BUILD_DIR]
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "e2e"))
import levels  # noqa: E402
import places  # noqa: E402
import screens  # noqa: E402
import xsession  # noqa: E402


def shot(app, name):
    path = places.in_source("docs", name)
    app.screenshot().save_png(path)
    print("wrote", path)


with xsession.Session("screenshots") as session:
    # The game on its last built-in level, a level file of the same board.
    last = levels.builtin_level(len(levels.builtin_names()))
    game = session.start("quib", ["last.qib"], files={"last.qib": levels.level_text(last)})
    game.wait_for(lambda img: screens.board(img) == last, 10, "the board of the last level")
    shot(game, "game.png")
    game.press("h")
    pal = screens.palette("helppal")
    game.wait_for(lambda img: img.read_line(470, pal[224]) == "Press SPACE to Go Back",
                  15, "the help page")
    shot(game, "help.png")
    game.press("space")
    game.quit_alt_x()

    # The editor with a few items painted: left clicks, the item chosen with ].
    editor = session.start("quibed")
    for item, cells in enumerate([[(3, 8), (4, 8), (5, 8), (6, 8), (7, 8)],
                                  [(4, 7)], [(10, 7)], [], [(12, 5)]]):
        for cx, cy in cells:
            editor.click(cx * 40 + 20, cy * 40 + 20)
        editor.press("bracketright")
    editor.wait_for(lambda img: screens.board(img)[7][4] == "!", 10, "the painted board")
    editor.mouse_move(250, 300)
    editor.wait_for(lambda img: screens.pointer_at(img, 250, 300), 10, "the pointer moved")
    shot(editor, "editor.png")
    editor.quit_alt_x()
