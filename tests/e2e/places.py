"""Where the end-to-end harness finds things: the source tree, and the build
folder that the programs, quib.dat, the pictures and the font come from.

Every script that uses the harness (the tests, tools/screenshots.py, the
scripts in bench/) is run as `SCRIPT BUILD_DIR [arguments...]`. The build
folder is that first argument when it names a folder, else the environment
variable QUIB_BUILD_DIR, else the source tree's build/. It is taken when
this module is first imported, so that the colours the other modules read
from the build's palette at import come from the right build.
"""
import os
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def _first_argument():
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-") and os.path.isdir(sys.argv[1]):
        return sys.argv[1]
    return None


_BUILD = os.path.abspath(_first_argument() or os.environ.get("QUIB_BUILD_DIR")
                         or os.path.join(SOURCE, "build"))


def arguments():
    """The script's arguments after the build folder, if one was given."""
    return sys.argv[2:] if _first_argument() else sys.argv[1:]


def in_build(*parts):
    """A path in the build folder."""
    return os.path.join(_BUILD, *parts)


def in_source(*parts):
    """A path in the source tree."""
    return os.path.join(SOURCE, *parts)
