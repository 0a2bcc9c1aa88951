"""The game and the editor share no code, so what both must do alike with
files (open them safely, say what is wrong with a level text, walk
quib.dat's layout) is written twice. Each such section stands under a
banner that ends in "(the same text in both programs)"; this check fails,
with a diff, when the two copies of a section differ or one program lacks a
section that the other has.

    /usr/bin/python3 tests/source/same_text.py game/quib.cpp editor/quibed.cpp
"""
import difflib
import sys

BANNER = "// ================================================================ "
MARK = " (the same text in both programs)"


def sections(path):
    """{title: text} of the marked sections of `path`, each from its banner
    up to the next banner or the end of the file."""
    found, title = {}, None
    with open(path, encoding="utf-8") as fh:
        for line in fh:
            if line.startswith(BANNER):
                title = None
                if line.rstrip("\n").endswith(MARK):
                    title = line[len(BANNER):].rstrip("\n")
                    found[title] = []
            if title is not None:
                found[title].append(line)
    return {t: "".join(lines) for t, lines in found.items()}


def main(first, second):
    a, b = sections(first), sections(second)
    bad = []
    if not a:
        bad.append("%s has no section marked%s" % (first, MARK))
    for title in sorted(set(a) | set(b)):
        if title not in b:
            bad.append("%s lacks the section \"%s\" of %s" % (second, title, first))
        elif title not in a:
            bad.append("%s lacks the section \"%s\" of %s" % (first, title, second))
        elif a[title] != b[title]:
            diff = difflib.unified_diff(a[title].splitlines(True), b[title].splitlines(True),
                                        first, second)
            bad.append("the section \"%s\" differs:\n%s" % (title, "".join(diff)))
    for line in bad:
        print(line)
    if not bad:
        print("%d sections the same in %s and %s: %s"
              % (len(a), first, second, "; ".join(sorted(a))))
    return 1 if bad else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: same_text.py GAME_SOURCE EDITOR_SOURCE")
    sys.exit(main(sys.argv[1], sys.argv[2]))
