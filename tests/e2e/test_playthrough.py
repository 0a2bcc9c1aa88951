"""End-to-end: the real quib played through all fifteen built-in levels, to
"No more levels.  Poo on you." and the closing line, the way a person plays:
press an arrow key, look at the screen, decide again.

One press may make no move, one, or more (the key gate opens every 70 ms),
so after each press the board is read from the screenshot and matched
against the boards after one to four moves of that key. The test
keeps no rules of its own: the project's solver gives those boards (with
the gravity then in force, which the screen does not show) with quibsolve
--moves, the start of the next level after a completing move with quibsolve
--carried, and the plan, made anew from there when a press went off it,
with quibsolve --state (tools/quibsolve/solve_main.cpp tells the protocol).

    /usr/bin/python3 tests/e2e/test_playthrough.py BUILD_DIR [PlayThroughTest]
"""
import collections
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import levels  # noqa: E402
import places  # noqa: E402
import screens  # noqa: E402
from screens import WHITE, board, level_number  # noqa: E402
from xsession import ARROW_KEYS  # noqa: E402

LEVEL_COUNT = len(levels.builtin_names())
# An arrow key is held for 40 ms (App.press holds a key in one xdotool
# call, so no process start lengthens it). The arrow gate opens 60 or 80 ms apart, so such a tap
# makes one move or none, never two: a plan of single steps is kept to.
TAP = 0.04
MAX_PRESSES = 500    # presses on one level before the test gives up
SETTLE = 0.25        # seconds a board must stay the same to count as the result of a press
PRESS_TIMEOUT = 3    # seconds to wait for a press to show
SCREEN_TIMEOUT = 15  # seconds to wait for a screen
IDLE_PRESSES = 6     # presses that move nothing before the level is restarted
MOST_MOVES = 4       # the moves of one press looked for on the screen


# ------------------------------------------------------------------ what a move does, from quibsolve

# A board as quibsolve reads and prints it: a tuple of 11 rows of 16 legend
# characters, as screens.board reads them, and the gravity's name.
State = collections.namedtuple("State", "rows grav")


def board_text(state):
    """The board as quibsolve reads it: the gravity line, then the rows."""
    return state.grav + "\n" + "\n".join(state.rows) + "\n"


def printed_boards(output):
    """The boards that quibsolve printed, as (State, rank): rank is the scan
    rank at which that move filled the last target, or None."""
    lines = output.splitlines()
    boards = []
    for k in range(0, len(lines), 1 + levels.ROWS):
        head = lines[k].split()
        rank = int(head[2]) if head[1:2] == ["COMPLETE"] else None
        boards.append((State(tuple(lines[k + 1:k + 1 + levels.ROWS]), head[0]), rank))
    return boards


def fixpoint(state, options):
    """A tap makes one move or none, so the screen has to tell the board
    before a move from the board after it; it cannot when the move only
    turns the gravity. For such a move: the number of moves after which more
    of them change nothing (the key is then held over that many gate
    openings), or None."""
    first, rank = options[0]
    if rank is not None or first.rows != state.rows or first.grav == state.grav:
        return None
    seq = [state] + [s for s, _ in options]
    for k in range(1, len(seq) - 1):
        if seq[k] == seq[k + 1]:
            return k
    return None


# ------------------------------------------------------------------ the test

class PlayThroughTest(harness.E2ETestCase):
    def quibsolve(self, args, text):
        return subprocess.run([places.in_build("quibsolve")] + args, input=text,
                              capture_output=True, text=True, timeout=60)

    def start_of(self, n):
        """Built-in level n as it starts, the gravity pulling down."""
        return State(tuple(levels.builtin_level(n)), "DOWN")

    def plan(self, state):
        """A shortest solution from `state`, from quibsolve --state; an empty
        one when there is none (the pieces went too far: restart)."""
        out = self.quibsolve(["--state"], board_text(state))
        moves = out.stdout.strip()
        if moves == "NONE":
            return ""
        self.assertEqual(out.returncode, 0, "quibsolve failed on\n%s%s" % (board_text(state), out.stderr))
        return moves

    def outcomes(self, state, move):
        """The boards after 1 to MOST_MOVES moves of one held key, each with
        the completing rank or None; the list stops at a completing move."""
        out = self.quibsolve(["--moves", move, str(MOST_MOVES)], board_text(state))
        self.assertEqual(out.returncode, 0, "quibsolve --moves failed on\n%s%s"
                         % (board_text(state), out.stderr))
        return printed_boards(out.stdout)

    def carried(self, move, rank, n):
        """Level n as it starts after the move that completed the level
        before it at scan rank `rank`: the rest of that scan run over it."""
        rows = "\n".join(levels.builtin_level(n)) + "\n"
        out = self.quibsolve(["--carried", move, str(rank)], rows)
        self.assertEqual(out.returncode, 0, "quibsolve --carried failed: %s" % out.stderr)
        (state, completed), = printed_boards(out.stdout)
        self.assertIsNone(completed, "the move that completed level %d completes level %d too"
                          % (n - 1, n))
        return state

    def settled_board(self, app, accept, timeout):
        """Polls screenshots until the board read from them is one that
        `accept` takes and has stayed so for SETTLE seconds; returns it, or
        None at the time-out."""
        deadline = time.monotonic() + timeout
        seen, since = None, None
        while time.monotonic() < deadline:
            img = app.screenshot()
            rows = board(img)
            if accept(rows, img):
                now = time.monotonic()
                if rows != seen:
                    seen, since = rows, now
                elif now - since >= SETTLE:
                    return rows
            else:
                seen = None
        return None

    def wait_level_start(self, app, n, expect):
        """The board of level n on screen, the status strip showing it."""
        want = list(expect.rows)
        rows = self.settled_board(
            app, lambda rows, img: level_number(img) == n and "~" not in "".join(rows),
            SCREEN_TIMEOUT)
        self.assertIsNotNone(rows, "level %d did not come up" % n)
        self.assertEqual(rows, want, "level %d starts as the carried move leaves it" % n)

    def after_press(self, app, n, state, options):
        """Watches the screen after a press: ("done", moves, rank) when the
        level-complete screen came, ("moved", moves, state) when the board
        settled on one of the `options`, ("none",) when nothing moved."""
        # Where two outcomes look alike, the one of fewer moves is taken: a
        # tap makes one move at most, more only when the machine lags.
        boards = {}
        for i, (s, r) in enumerate(options):
            if r is None:
                boards.setdefault(s.rows, (i + 1, s))
        completing = [(i + 1, r) for i, (s, r) in enumerate(options) if r is not None]
        banner = "LEVEL %d COMPLETE" % n
        deadline = time.monotonic() + PRESS_TIMEOUT
        seen, since = None, None
        while time.monotonic() < deadline:
            img = app.screenshot()
            if completing and img.read_line(236, WHITE).startswith(banner):
                return ("done",) + completing[0]
            rows = tuple(board(img))
            if rows in boards or rows == state.rows:
                now = time.monotonic()
                if rows != seen:
                    seen, since = rows, now
                elif now - since >= SETTLE:
                    # Unchanged past the settling time: the press made no move.
                    return ("moved",) + boards[rows] if rows in boards else ("none",)
            else:
                seen = None
        rows = board(app.screenshot())
        self.assertEqual(rows, list(state.rows), "level %d: the board after a press is none that "
                         "quibsolve gives for 1 to %d moves" % (n, len(options)))
        return ("none",)

    def play_level(self, app, n, state):
        """Plays level n from `state` to its level-complete screen; returns
        the completing move, its scan rank and the counts of presses, moves
        and re-plans."""
        plan = self.plan(state)
        presses = moves = replans = idle = 0
        while True:
            self.assertLess(presses, MAX_PRESSES, "level %d: no end in sight" % n)
            if os.environ.get("QUIB_TRACE"):
                print("level %d grav %s plan %s" % (n, state.grav, plan), file=sys.stderr)
            if not plan:
                # A press that made more moves than planned left no way out:
                # R starts the level again, as drawn.
                app.press("r")
                state = self.start_of(n)
                rows = self.settled_board(app, lambda rows, img: tuple(rows) == state.rows,
                                          SCREEN_TIMEOUT)
                self.assertIsNotNone(rows, "level %d: R did not restart it" % n)
                plan = self.plan(state)
                replans += 1
            move = plan[0]
            options = self.outcomes(state, move)
            k = fixpoint(state, options)
            if k is not None:
                # Held over k + 1 gate openings it surely makes k moves, and
                # any more change nothing.
                app.press(ARROW_KEYS[move], hold=0.07 * (k + 1) + 0.08)
                presses += 1
                rows = self.settled_board(app, lambda rows, img: tuple(rows) == options[k - 1][0].rows,
                                          PRESS_TIMEOUT)
                self.assertIsNotNone(rows, "level %d: the gravity turn %s did not show" % (n, move))
                state = options[k - 1][0]
                moves += k
                plan = plan[1:] if k == 1 else self.plan(state)
                replans += k != 1
                continue
            app.press(ARROW_KEYS[move], hold=TAP)
            presses += 1
            seen = self.after_press(app, n, state, options)
            if seen[0] == "done":
                return move, seen[2], presses, moves + seen[1], replans
            if seen[0] == "none":
                # The press fell between two gate openings: press again. A
                # move that shows nothing many times over means the gravity
                # is not what the test holds (a press whose last move only
                # turned it looks like one that did not): start afresh.
                idle += 1
                if idle >= IDLE_PRESSES:
                    plan, idle = "", 0
                continue
            idle = 0
            _, made, state = seen
            moves += made
            if made == 1:
                plan = plan[1:]
            else:
                plan = self.plan(state)
                replans += 1

    def test_all_fifteen_levels_to_the_end(self):
        app = self.start("quib")
        state = self.start_of(1)
        totals = [0, 0, 0]
        t0 = time.monotonic()
        for n in range(1, LEVEL_COUNT + 1):
            self.wait_level_start(app, n, state)
            move, rank, *counts = self.play_level(app, n, state)
            totals = [a + b for a, b in zip(totals, counts)]
            print("level %d: %d presses, %d moves, %d re-plans, at %.0f s"
                  % ((n,) + tuple(counts) + (time.monotonic() - t0,)), file=sys.stderr)
            # The level-complete screen; SPACE starts the next level, over
            # which the rest of the completing move's scan has run.
            app.wait_for(lambda img: img.read_line(244, WHITE) == "Press SPACE to Continue",
                         SCREEN_TIMEOUT, "the level-complete screen of level %d" % n)
            self.assertTrue(app.screenshot().read_line(236, WHITE)
                            .startswith("LEVEL %d COMPLETE in " % n))
            if n < LEVEL_COUNT:
                state = self.carried(move, rank, n + 1)
                app.press("space")
        # After the last level comes the no-more-levels screen. The SPACE
        # that leaves the last level-complete screen is still down when that
        # screen first looks, so it ends at once and the game sets Quit; a
        # player who holds R meanwhile restarts "the level" in the logic
        # steps still due, which shows the screen again, and now it waits.
        # SPACE is held for 20 ms only, so that it is up
        # again well before the final frame's slide (97 passes of at least a
        # millisecond each) is over. That slide comes in over the first
        # no-more-levels screen, whose texts stay in sight for most of it;
        # the screen that waits is the one with no status strip beside them.
        app.key_down("r")
        app.press("space", hold=0.02)
        app.wait_for(lambda img: img.read_line(236, WHITE) == "No more levels.  Poo on you."
                     and img.read_line(244, WHITE) == "Press SPACE to Exit"
                     and img.count(screens.BLACK, 0, screens.STATUS_Y) ==
                     screens.SCREEN_W * (screens.SCREEN_H - screens.STATUS_Y),
                     SCREEN_TIMEOUT, "the no-more-levels screen")
        app.key_up("r")
        app.press("space")
        res = app.wait_exit(SCREEN_TIMEOUT)
        self.assertEqual(res.status, 0)
        self.assertRegex(res.stdout, r"^The End\.  Total time wasted this session: \d+:\d\d$")
        print("played %d levels: %d presses, %d moves, %d re-plans, %.0f s"
              % (LEVEL_COUNT, totals[0], totals[1], totals[2], time.monotonic() - t0))


if __name__ == "__main__":
    harness.main()
