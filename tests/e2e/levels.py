"""Boards and level texts, as data/level_text.h has them on the C++ side,
and the built-in levels.

A board is drawn as it is seen: 11 rows of 16 characters, top row first, in
the legend of the level sources:
    .  empty   #  red block   !  piece   ?  target   *  filled target
    ^ v < >    arrow tiles (gravity up, down, left, right)
A level text holds one character 'a' + tile code per cell, column after
column: character k is cell x = k // 11, y = k % 11.
"""
import places

COLUMNS, ROWS = 16, 11
CELLS = COLUMNS * ROWS
LEGEND = ".#!?*^v<>"   # the picture character of tile codes 0 to 8


def level_text(rows):
    """The 176-character level text of a board."""
    if len(rows) != ROWS or any(len(r) != COLUMNS for r in rows):
        raise ValueError("a board is 11 rows of 16 cells")
    return "".join(chr(ord("a") + LEGEND.index(rows[y][x]))
                   for x in range(COLUMNS) for y in range(ROWS))


def board_of(text):
    """The board of a level text (its first 176 characters)."""
    return ["".join(LEGEND[ord(text[x * ROWS + y]) - ord("a")] for x in range(COLUMNS))
            for y in range(ROWS)]


def builtin_names():
    """The names of the built-in levels in play order, as data/objects.txt
    lists them (its DATA lines): level n is builtin_names()[n - 1]."""
    names = []
    with open(places.in_source("data", "objects.txt")) as fh:
        for line in fh:
            words = line.split()
            if words[:1] == ["DATA"]:
                names.append(words[1])
    return names


def builtin_level(n):
    """Built-in level n (from 1) as it starts, from the build's level text."""
    names = builtin_names()
    if not 1 <= n <= len(names):
        raise IndexError("there is no built-in level %d" % n)
    with open(places.in_build("data", "levels", "level" + names[n - 1]), "rb") as fh:
        return board_of(fh.read()[:CELLS].decode("ascii"))


def level_source(n):
    """The path of built-in level n's level source, data/levels/NAME.txt."""
    return places.in_source("data", "levels", builtin_names()[n - 1] + ".txt")
