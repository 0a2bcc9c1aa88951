"""End-to-end: the real quib played through all fifteen built-in levels, to
"No more levels.  Poo on you." and the closing line, the way a person plays:
press an arrow key, look at the screen, decide again.

One press may make no move, one, or more (the key gate opens every 70 ms),
so after each press the board is read from the screenshot, matched against
the model's boards after one, two and three moves (the model also knows the
gravity then in force, which the screen does not show), and the plan is made
anew from there with quibsolve --state when the press went off the plan.

    /usr/bin/python3 tests/e2e/test_playthrough.py BUILD_DIR [PlayThroughTest]
"""
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

LEVEL_COUNT = 15
W, H = harness.MAP_W, harness.MAP_H
LEGEND = harness.LEGEND
EMPTY, PIECE, QUESTION, WOOT, ARROW_UP, ARROW_RIGHT = 0, 2, 3, 4, 5, 8
DOWN = 1
MOVES = "LRUD"
XDO_KEYS = {"L": "Left", "R": "Right", "U": "Up", "D": "Down"}
BLOCKING_GRAV = {"L": 3, "R": 2, "U": 1, "D": 0}   # no left while RIGHT, ...
STEP = {"L": (-1, 0), "R": (1, 0), "U": (0, -1), "D": (0, 1)}
GRAV_NAMES = ["UP", "DOWN", "LEFT", "RIGHT"]
# An arrow key is held for 40 ms, in one xdotool call so that no process
# start lengthens it. The arrow gate opens 60 or 80 ms apart, so such a tap
# makes one move or none, never two: a plan of single steps is kept to.
TAP = 0.04
MAX_PRESSES = 500    # presses on one level before the test gives up
SETTLE = 0.25        # seconds a board must stay the same to count as the result of a press
PRESS_TIMEOUT = 3    # seconds to wait for a press to show
SCREEN_TIMEOUT = 15  # seconds to wait for a screen
IDLE_PRESSES = 6     # presses that move nothing before the level is restarted


# ------------------------------------------------------------------ the rules, as the solver has them

def scan_cells(move):
    """The cells in the move's scan order: left runs the columns 0 to 15,
    the others 15 to 0; rows 0 to 10, but 10 to 0 for down."""
    cols = range(W) if move == "L" else range(W - 1, -1, -1)
    rows = range(H - 1, -1, -1) if move == "D" else range(H)
    return [(x, y) for x in cols for y in rows]


class State:
    """A board (a flat list, cell (x, y) at x * 11 + y) and its gravity."""

    def __init__(self, cells, grav=DOWN):
        self.cells = list(cells)
        self.grav = grav

    @classmethod
    def from_rows(cls, rows, grav=DOWN):
        return cls([LEGEND.index(rows[y][x]) for x in range(W) for y in range(H)], grav)

    def rows(self):
        return ["".join(LEGEND[self.cells[x * H + y]] for x in range(W)) for y in range(H)]

    def copy(self):
        return State(self.cells, self.grav)

    def key(self):
        return (tuple(self.cells), self.grav)

    def scan(self, move, start=0):
        """The move's scan from scan rank `start` on, without the gravity
        test. Returns the rank at which the last target was filled, or None."""
        dx, dy = STEP[move]
        c = self.cells
        for rank, (x, y) in enumerate(scan_cells(move)):
            if rank < start or c[x * H + y] != PIECE:
                continue
            nx, ny = x + dx, y + dy
            if not (0 <= nx < W and 0 <= ny < H):
                continue
            dest = c[nx * H + ny]
            if dest == EMPTY:
                c[nx * H + ny], c[x * H + y] = PIECE, EMPTY
            elif dest == QUESTION:
                c[nx * H + ny], c[x * H + y] = WOOT, EMPTY
                if QUESTION not in c:
                    return rank
            elif ARROW_UP <= dest <= ARROW_RIGHT:
                self.grav = dest - ARROW_UP
        return None

    def move(self, move):
        """One whole move; returns the completing rank or None."""
        if self.grav == BLOCKING_GRAV[move]:
            return None
        return self.scan(move)


def outcomes(state, move, most=4):
    """The states after 1 to `most` moves of one held key, each with the
    completing rank or None; the chain stops at a completing move."""
    out, s = [], state
    for _ in range(most):
        s = s.copy()
        rank = s.move(move)
        out.append((s, rank))
        if rank is not None:
            break
    return out


def fixpoint(state, options):
    """A tap makes one move or none, so the screen has to tell the board
    before a move from the board after it; it cannot when the move only
    turns the gravity. For such a move: the number of moves after which more
    of them change nothing (the key is then held over that many gate
    openings), or None."""
    first, rank = options[0]
    if rank is not None or first.rows() != state.rows() or first.grav == state.grav:
        return None
    seq = [state] + [s for s, _ in options]
    for k in range(1, len(seq) - 1):
        if seq[k].key() == seq[k + 1].key():
            return k
    return None


# ------------------------------------------------------------------ the test

class PlayThroughTest(harness.E2ETestCase):
    def plan(self, state):
        """A shortest solution from `state`, from quibsolve --state; an empty
        one when there is none (the pieces went too far: restart)."""
        text = GRAV_NAMES[state.grav] + "\n" + "\n".join(state.rows()) + "\n"
        out = subprocess.run([os.path.join(self.build, "quibsolve"), "--state"], input=text,
                             capture_output=True, text=True, timeout=60)
        moves = out.stdout.strip()
        if moves == "NONE":
            return ""
        self.assertEqual(out.returncode, 0, "quibsolve failed on\n%s%s" % (text, out.stderr))
        return moves

    def settled_board(self, app, accept, timeout):
        """Polls screenshots until the board read from them is one that
        `accept` takes and has stayed so for SETTLE seconds; returns it, or
        None at the time-out."""
        deadline = time.monotonic() + timeout
        seen, since = None, None
        while time.monotonic() < deadline:
            img = app.screenshot()
            rows = self.board(img)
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
        want = expect.rows()
        rows = self.settled_board(
            app, lambda rows, img: harness.level_number(img) == n and "~" not in "".join(rows),
            SCREEN_TIMEOUT)
        self.assertIsNotNone(rows, "level %d did not come up" % n)
        self.assertEqual(rows, want, "level %d starts as the carried move leaves it" % n)

    def after_press(self, app, n, state, options):
        """Watches the screen after a press: ("done", moves, rank) when the
        level-complete screen came, ("moved", moves, state) when the board
        settled on an outcome of the model, ("none",) when nothing moved."""
        # Where two outcomes look alike, the one of fewer moves is taken: a
        # tap makes one move at most, more only when the machine lags.
        boards = {}
        for i, (s, r) in enumerate(options):
            if r is None:
                boards.setdefault(tuple(s.rows()), (i + 1, s))
        completing = [(i + 1, r) for i, (s, r) in enumerate(options) if r is not None]
        banner = "LEVEL %d COMPLETE" % n
        deadline = time.monotonic() + PRESS_TIMEOUT
        seen, since = None, None
        while time.monotonic() < deadline:
            img = app.screenshot()
            if completing and img.read_line(236).startswith(banner):
                return ("done",) + completing[0]
            rows = tuple(self.board(img))
            if rows in boards or rows == tuple(state.rows()):
                now = time.monotonic()
                if rows != seen:
                    seen, since = rows, now
                elif now - since >= SETTLE:
                    # Unchanged past the settling time: the press made no move.
                    return ("moved",) + boards[rows] if rows in boards else ("none",)
            else:
                seen = None
        rows = self.board(app.screenshot())
        self.assertEqual(rows, state.rows(), "level %d: the board after a press is none the model "
                         "gives for 1 to %d moves" % (n, len(options)))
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
                print("level %d grav %s plan %s" % (n, GRAV_NAMES[state.grav], plan), file=sys.stderr)
            if not plan:
                # A press that made more moves than planned left no way out:
                # R starts the level again, as drawn.
                app.press("r")
                state = State.from_rows(harness.builtin_level(n, self.build))
                rows = self.settled_board(app, lambda rows, img: rows == state.rows(), SCREEN_TIMEOUT)
                self.assertIsNotNone(rows, "level %d: R did not restart it" % n)
                plan = self.plan(state)
                replans += 1
            move = plan[0]
            options = outcomes(state, move)
            k = fixpoint(state, options)
            if k is not None:
                # Held over k + 1 gate openings it surely makes k moves, and
                # any more change nothing.
                app.press(XDO_KEYS[move], hold=0.07 * (k + 1) + 0.08)
                presses += 1
                rows = self.settled_board(app, lambda rows, img: rows == options[k - 1][0].rows(),
                                          PRESS_TIMEOUT)
                self.assertIsNotNone(rows, "level %d: the gravity turn %s did not show" % (n, move))
                state = options[k - 1][0]
                moves += k
                plan = plan[1:] if k == 1 else self.plan(state)
                replans += k != 1
                continue
            app._x("keydown", XDO_KEYS[move], "sleep", TAP, "keyup", XDO_KEYS[move])
            presses += 1
            seen = self.after_press(app, n, state, options)
            if seen[0] == "done":
                return move, seen[2], presses, moves + seen[1], replans
            if seen[0] == "none":
                # The press fell between two gate openings: press again. A
                # move that shows nothing many times over means the gravity
                # is not what the model holds (a press whose last move only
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
        state = State.from_rows(harness.builtin_level(1, self.build))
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
            app.wait_for(lambda img: img.read_line(244) == "Press SPACE to Continue",
                         SCREEN_TIMEOUT, "the level-complete screen of level %d" % n)
            self.assertTrue(app.screenshot().read_line(236).startswith("LEVEL %d COMPLETE in " % n))
            if n < LEVEL_COUNT:
                state = State.from_rows(harness.builtin_level(n + 1, self.build))
                state.scan(move, rank + 1)
                app.press("space")
        # After the last level comes the no-more-levels screen. The SPACE
        # that leaves the last level-complete screen is still down when that
        # screen first looks, so it ends at once and the game sets Quit; a
        # player who holds R meanwhile restarts "the level" in the logic
        # steps still due, which shows the screen again, and now it waits.
        # SPACE is held for 20 ms only, in one xdotool call, so that it is up
        # again well before the new board's slide (97 passes of at least a
        # millisecond each) is over.
        app.key_down("r")
        app._x("keydown", "space", "sleep", "0.02", "keyup", "space")
        app.wait_for(lambda img: img.read_line(236) == "No more levels.  Poo on you."
                     and img.read_line(244) == "Press SPACE to Exit",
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
