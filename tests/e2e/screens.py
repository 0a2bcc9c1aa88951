"""Quib's own screens, as a player sees them on a screenshot: the board and
its tiles, the game's status strip, the editor's strip and pointer, and the
editor's dialogs (the file selector and the alert box that ends a save or a
load), read and driven.

The screen is 640 x 480: the board's 16 x 11 cells of 40 x 40 pixels above
the 40 pixel rows of the status strip (from y 440). BLACK and WHITE are
colours 0 and 1 of the game palette, read at import from the build's
data/art/gamepal.bmp; palette(name) gives all 256 of a palette.
"""
import os
import re

from PIL import Image as PILImage

import levels
import pixels
import places

SCREEN_W, SCREEN_H = 640, 480
TILE = 40
STATUS_Y = 440


# ================================================================== palettes

_PALETTES = {}


def palette(name="gamepal"):
    """The 256 (r, g, b) colours of the build's data/art/NAME.bmp."""
    if name not in _PALETTES:
        with PILImage.open(places.in_build("data", "art", name + ".bmp")) as pic:
            flat = pic.getpalette() or []
        flat += [0] * (768 - len(flat))
        _PALETTES[name] = [tuple(flat[i:i + 3]) for i in range(0, 768, 3)]
    return _PALETTES[name]


BLACK, WHITE = palette()[0], palette()[1]


# ================================================================== board

_TILES = {}


def tiles():
    """{code: Image} of the tile pictures of codes 1 to 8 (data/art/tileN.bmp)."""
    if not _TILES:
        for code in range(1, 9):
            _TILES[code] = pixels.Image.open(places.in_build("data", "art", "tile%d.bmp" % code))
    return _TILES


_BY_BYTES = {}


def cell(img, x, y):
    """The 40 x 40 picture of board cell (x, y)."""
    return img.crop(x * TILE, y * TILE, TILE, TILE)


def _code(pixels_of_cell, img, x, y):
    """The tile code that board cell (x, y), whose RGB bytes are
    `pixels_of_cell`, shows: 0 when all black, 1 to 8, None when it is no
    tile."""
    if not _BY_BYTES:
        _BY_BYTES.update({pic.tobytes(): code for code, pic in tiles().items()})
        _BY_BYTES[bytes(TILE * TILE * 3)] = 0
    code = _BY_BYTES.get(pixels_of_cell)
    if code is not None:
        return code
    pic = cell(img, x, y)
    if pic.count(BLACK) == TILE * TILE:
        return 0
    for code, tile in tiles().items():
        if pic.same(tile):
            return code
    return None


def board(img):
    """The board shown, as 11 rows of 16 characters of the levels' legend,
    "~" for a cell that shows no tile."""
    rows = [[] for _ in range(levels.ROWS)]
    size = TILE * TILE * 3
    for x in range(levels.COLUMNS):
        # A column's cells lie one after another in its bytes.
        column = img.pil.crop((x * TILE, 0, (x + 1) * TILE, STATUS_Y)).tobytes()
        for y in range(levels.ROWS):
            c = _code(column[y * size:(y + 1) * size], img, x, y)
            rows[y].append("~" if c is None else levels.LEGEND[c])
    return ["".join(r) for r in rows]


# ================================================================== the game's status strip

def status_lines(img):
    """The two texts at the strip's left, e.g. ("Level: 1", " Time: 0")."""
    return img.read_text(10, 450, 16, WHITE), img.read_text(10, 460, 16, WHITE)


def _number_after(line, prefix):
    if line.startswith(prefix) and line[len(prefix):].isdigit():
        return int(line[len(prefix):])
    return None


def level_number(img):
    """N of "Level: N" in the strip, None when it does not read so."""
    return _number_after(status_lines(img)[0], "Level: ")


def time_seconds(img):
    """N of " Time: N" in the strip, None when it does not read so."""
    return _number_after(status_lines(img)[1], " Time: ")


# ================================================================== the editor's strip and pointer

ITEM_AT = (82, 440)   # where the editor's strip shows the item's tile


def editor_frame(img):
    """True when the editor shows its frame (its strip), not a dialog."""
    return img.text_at(10, 456, "Current: ", WHITE)


def item_shown(img):
    """The tile code whose picture the editor's strip shows as the item."""
    pic = img.crop(ITEM_AT[0], ITEM_AT[1], TILE, TILE)
    for code, tile in tiles().items():
        if pic.same(tile):
            return code
    return None


def pointer(img):
    """Where the editor drew its pointer on an empty board: the first white
    pixel of the board, row by row (the arrow's tip), or None."""
    box = img.bbox(WHITE, 0, 0, SCREEN_W, STATUS_Y)
    if box is None:
        return None
    return (img.bbox(WHITE, 0, box[1], SCREEN_W, 1)[0], box[1])


def pointer_at(img, x, y):
    """True when the editor's pointer has its tip at (x, y): a white pixel
    there under one that is not, where nothing else white is drawn."""
    return img.count(WHITE, x, y, 1, 1) == 1 and img.count(WHITE, x, y - 1, 1, 1) == 0


# ================================================================== the editor's dialogs

FRAME_RUN = 100   # the fewest white pixels in a row that make a dialog's edge


def _long_rows(img):
    """{y: (x0, x1)}: the rows that hold a white run of FRAME_RUN pixels or
    more, with the longest such run (inclusive). The mouse pointer, white
    too, is far narrower."""
    mask, w = img.mask(WHITE).tobytes(), img.width
    run = re.compile(b"\xff{%d,}" % FRAME_RUN)
    found = {}
    for y in range(img.height):
        if mask.count(b"\xff", y * w, (y + 1) * w) < FRAME_RUN:
            continue
        spans = [m.span() for m in run.finditer(mask, y * w, (y + 1) * w)]
        if spans:
            x0, x1 = max(spans, key=lambda s: s[1] - s[0])
            found[y] = (x0 - y * w, x1 - 1 - y * w)
    return found


def _dialog(img):
    """(frame, inner): the frame (x0, y0, x1, y1) of the one dialog box on
    the screen and whether long white runs lie inside it (the file
    selector's list), or None."""
    rows = _long_rows(img)
    if len(rows) < 2:
        return None
    top, bottom = min(rows), max(rows)
    x0, x1 = rows[top]
    return (x0, top, x1, bottom), len(rows) > 2


def alert_lines(img):
    """The three lines of the alert box on the screen, ["", ...] for an
    empty one, or None when the screen shows none."""
    found = _dialog(img)
    if found is None or found[1]:
        return None
    x0, y0, x1, _ = found[0]
    return [img.read_line(y0 + 8 * k, WHITE, x0 + 2, x1 - 1) for k in (1, 2, 3)]


def selector(img):
    """(title, field) of the file selector on the screen, or None. The
    field shows the end of the path as it is typed; its text cursor, a
    filled cell, is left out."""
    found = _dialog(img)
    if found is None or not found[1]:
        return None
    x0, y0, x1, _ = found[0]
    field = img.read_line(y0 + 28, WHITE, x0 + 2, x1 - 1)
    return img.read_line(y0 + 8, WHITE, x0 + 2, x1 - 1), field[:-1] if field.endswith("?") else field


def whole_on_screen(img):
    """True when the dialog box shows both its side edges: a box wider than
    the screen loses them past the screen's sides."""
    found = _dialog(img)
    if found is None:
        return False
    x0, y0, x1, y1 = found[0]
    side = y1 - y0 - 1
    return all(img.count(WHITE, x, y0 + 1, 1, side) >= side - 1 for x in (x0, x1))


ALERT_CHARS = 76   # the widest line of an alert box that stays on the 640-pixel screen


def failure_line(step, path):
    """The alert box's line "Cannot STEP PATH:", the path's start given up
    for "..." when the line would be wider than the screen takes."""
    line = "Cannot %s %s:" % (step, path)
    if len(line) <= ALERT_CHARS:
        return line
    keep = ALERT_CHARS - len("Cannot %s ...:" % step)
    return "Cannot %s ...%s:" % (step, path[-keep:])


def selector_path(app, typed):
    """The path that the file selector gives for `typed`: the real path of
    the folder that it opens on (the program's), then what was typed."""
    return os.path.realpath(app.workdir) + "/" + typed


def wait_selector(app, title):
    """Waits for the file selector with that title; its screenshot."""
    return app.wait_for(lambda img: (selector(img) or ("",))[0] == title, 10,
                        "the file selector %r" % title)


def open_selector(app, key, title):
    """F2 or F3 (`key`), and the file selector with that title."""
    app.press(key)
    return wait_selector(app, title)


def choose_file(app, typed):
    """Types `typed` into the open file selector, waits until its field
    shows it, and presses Enter."""
    app.type_text(typed)
    app.wait_for(lambda img: (selector(img) or ("", ""))[1].endswith("/" + typed), 10,
                 "%r typed into the file selector" % typed)
    app.press("Return")


def wait_alert(app, lines=None, timeout=10):
    """Waits for the alert box, with these three lines if they are given,
    and returns the screenshot; on time-out says what it read."""
    seen = []

    def shown(img):
        seen[:] = [alert_lines(img)]
        return seen[0] is not None and (lines is None or seen[0] == list(lines))
    try:
        return app.wait_for(shown, timeout, "the alert box %r" % (list(lines or ()),))
    except AssertionError as e:
        raise AssertionError("%s; the screen showed %s" % (
            e, "no alert box" if not seen or seen[0] is None else "the alert box %r" % seen[0]))


def close_alert(app):
    """Closes the alert box with Enter (its one button has the focus) and
    waits until it is gone."""
    app.press("Return")
    app.wait_for(lambda img: alert_lines(img) is None, 10, "the alert box closed")
