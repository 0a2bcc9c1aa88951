"""Pictures and the texts on them: screenshots and the build's pictures as
RGB images (Debian's Pillow), colours matched within a tolerance, and texts
read against Allegro's own 8 x 8 font.

Image(pil) wraps a Pillow image; x runs to the right, y downwards. A region
is (x, y, w, h); w or h None reaches to the image's edge, and what lies
outside the image is of no colour. Allegro keeps a palette's channels in 6
bits, so the screen shows a palette colour up to 4 off the 8-bit value in
the picture's file: colours match when each channel is within `tol` (8).
"""
import collections

from PIL import Image as PILImage
from PIL import ImageChops

import places

TOL = 8
GLYPH = 8   # the font's cells are 8 x 8 pixels


def _near_table(colour, tol):
    """A point() table of an RGB image: 255 where a channel is within tol."""
    return [255 if abs(v - c) <= tol else 0 for c in colour for v in range(256)]


def _mask(pil, colour, tol):
    r, g, b = pil.point(_near_table(colour, tol)).split()
    return ImageChops.darker(ImageChops.darker(r, g), b)


def _ink(mask):
    """The ink of an "L" mask of 8 rows, as Image.ink gives it."""
    return mask.convert("1", dither=PILImage.Dither.NONE).tobytes()


class Image:
    """An RGB picture and the ways the tests look at it."""

    def __init__(self, pil):
        self.pil = pil if pil.mode == "RGB" else pil.convert("RGB")
        self.width, self.height = self.pil.size
        self._masks = {}

    @classmethod
    def open(cls, path):
        """A picture file (BMP, PNG, ...)."""
        with PILImage.open(path) as pic:
            return cls(pic.convert("RGB"))

    def _box(self, x, y, w, h):
        return (x, y, self.width if w is None else x + w, self.height if h is None else y + h)

    # ---------------------------------------------------------- pixels
    def pixel(self, x, y):
        return self.pil.getpixel((x, y))

    def crop(self, x, y, w, h):
        return Image(self.pil.crop((x, y, x + w, y + h)))

    def tobytes(self):
        return self.pil.tobytes()

    def mask(self, colour, tol=TOL, box=None):
        """A Pillow "L" image of the picture, or of its part `box` (x0, y0,
        x1, y1), that is 255 where the pixel is `colour`, else 0 (and 0
        outside the picture). The whole picture's is kept for the next
        call; a part's is made afresh, from that part alone."""
        key = (tuple(colour), tol)
        whole = self._masks.get(key)
        if whole is None and box is None:
            whole = self._masks[key] = _mask(self.pil, colour, tol)
        if whole is not None:
            return whole if box is None else whole.crop(box)
        x0, y0, x1, y1 = box
        inside = (max(x0, 0), max(y0, 0), min(x1, self.width), min(y1, self.height))
        if inside == box:
            return _mask(self.pil.crop(box), colour, tol)
        part = PILImage.new("L", (x1 - x0, y1 - y0), 0)
        if inside[0] < inside[2] and inside[1] < inside[3]:
            part.paste(_mask(self.pil.crop(inside), colour, tol), (inside[0] - x0, inside[1] - y0))
        return part

    def colours(self, x=0, y=0, w=None, h=None):
        """A Counter of the (r, g, b) colours in the region."""
        part = self.pil.crop(self._box(x, y, w, h))
        return collections.Counter({rgb: n for n, rgb in
                                    part.getcolors(part.width * part.height) or []})

    def count(self, colour, x=0, y=0, w=None, h=None, tol=TOL):
        """How many pixels of the region are `colour`."""
        return self.mask(colour, tol, self._box(x, y, w, h)).histogram()[255]

    def bbox(self, colour, x=0, y=0, w=None, h=None, tol=TOL):
        """(x0, y0, x1, y1), the inclusive bounds of the pixels of `colour`
        in the region, or None."""
        box = self._box(x, y, w, h)
        got = self.mask(colour, tol, box).getbbox()
        if got is None:
            return None
        return (box[0] + got[0], box[1] + got[1], box[0] + got[2] - 1, box[1] + got[3] - 1)

    def same(self, other, tol=TOL):
        """True when no pixel differs from `other` (of the same size) by more
        than tol in a channel."""
        if self.pil.size != other.pil.size:
            raise ValueError("images of different sizes")
        if self.pil.tobytes() == other.pil.tobytes():
            return True
        d = ImageChops.difference(self.pil, other.pil)
        return d.getbbox() is None or d.point([0 if v <= tol else 255 for v in range(256)] * 3) \
            .getbbox() is None

    # ---------------------------------------------------------- text
    def ink(self, x, y, n, colour, tol=TOL):
        """The pixels of `colour` in the n font cells from (x, y): 8 rows of n
        bytes, one byte a cell, its bit 7 the leftmost pixel."""
        return _ink(self.mask(colour, tol, (x, y, x + GLYPH * n, y + GLYPH)))

    def read_text(self, x, y, n, colour, tol=TOL):
        """The n characters in the font cells from (x, y): a cell of that
        colour's ink that is no glyph reads "?", one without ink " ";
        trailing blanks are stripped."""
        return font().read(self.ink(x, y, n, colour, tol)).rstrip()

    def read_line(self, y, colour, x0=0, x1=None, tol=TOL):
        """The text in rows y to y + 7 between x0 and x1 (only the pixels
        there count), wherever it starts: of the 8 alignments, the one that
        reads the fewest unknown characters. Blanks around it are stripped."""
        part = self.mask(colour, tol, (x0, y, self.width if x1 is None else x1, y + GLYPH))
        box = part.getbbox()
        if box is None:
            return ""
        best = None
        for start in range(box[0], box[0] - GLYPH, -1):
            n = (box[2] - 1 - start) // GLYPH + 1
            s = font().read(_ink(part.crop((start, 0, start + GLYPH * n, GLYPH)))).strip()
            if best is None or s.count("?") < best.count("?"):
                best = s
            if "?" not in s:
                break
        return best

    def text_at(self, x, y, text, colour, centre=False, tol=TOL):
        """True when exactly the glyphs of `text` are in that colour in its
        box from (x, y); centre=True: x is the middle, as Allegro's
        textprintf_centre draws (x - 4 * len(text))."""
        if centre:
            x -= len(text) * GLYPH // 2
        return self.ink(x, y, len(text), colour, tol) == font().ink(text)

    def save_png(self, path):
        self.pil.save(path, "PNG")


class Font:
    """Allegro's 8 x 8 font, as the build's e2e_allegro_font writes it: a
    line "CODE WIDTH HEIGHT ROW0 ... ROW7" a character, the rows in hex."""

    def __init__(self, path):
        self.glyphs = {}
        self.chars = {}
        with open(path) as fh:
            for line in fh:
                parts = line.split()
                if not parts:
                    continue
                code, w, h = int(parts[0]), int(parts[1]), int(parts[2])
                if (w, h) != (GLYPH, GLYPH):
                    raise ValueError("%s: glyph %d is %d x %d, not 8 x 8" % (path, code, w, h))
                rows = bytes(int(v, 16) for v in parts[3:3 + h])
                self.glyphs[chr(code)] = rows
                if any(rows):
                    self.chars.setdefault(rows, chr(code))

    def read(self, ink):
        """The characters of the cells of `ink` (as Image.ink gives it): a
        cell without ink reads " ", one that is no glyph "?"."""
        n = len(ink) // GLYPH
        cells = [ink[k::n] for k in range(n)]
        return "".join(self.chars.get(c, "?") if any(c) else " " for c in cells)

    def ink(self, text):
        """The ink of `text` as Image.ink gives it."""
        try:
            glyphs = [self.glyphs[ch] for ch in text]
        except KeyError as e:
            raise ValueError("no glyph for %r" % e.args[0]) from None
        return bytes(g[r] for r in range(GLYPH) for g in glyphs)


_FONT = []


def font():
    """The font, read from the build on first use."""
    if not _FONT:
        path = places.in_build("tests", "e2e", "allegro_font.txt")
        try:
            _FONT.append(Font(path))
        except FileNotFoundError:
            raise RuntimeError("%s is missing: build the e2e_font target" % path) from None
    return _FONT[0]
