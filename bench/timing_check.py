"""Timing check of the real game under Xvfb: a measurement, not a test.

    /usr/bin/python3 bench/timing_check.py BUILD_DIR [SECONDS]

Runs bench/timing_probe (the game's own start-up, frame loop and clock from
game/quib.cpp, plus a thread that watches its counters; see its header) in a
private Xvfb on a level file with one piece, holds an arrow key the whole
run (Left and Right by turns, so that the piece keeps moving), and prints:
  - logic steps a second (the game's target: 50),
  - steps with the arrow gate open a second while an arrow is held (1 / 70 ms
    = 14.29), also as the rate of the piece's moves seen on the board,
  - Time's seconds against the wall clock (1),
each with its deviation. Needs the build folder of a -DQUIB_BENCH=ON build.
"""
import os
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "e2e"))
import levels  # noqa: E402
import places  # noqa: E402
import screens  # noqa: E402
import xsession  # noqa: E402

TARGET_STEPS = 50.0
TARGET_OPEN = 1193181.0 / 83510.0   # 14.29: the 70 ms arrow gate in PC timer ticks
TARGET_TIME = 1.0
HOLD = 1.25                         # seconds per arrow: 15 moves take 1.05 s

# One piece at the right end of the bottom row; the gravity pulls down, so
# Left and Right move it along the row, one cell per open step.
ROWS = ["................"] * 10 + ["...............!"]


def read_log(path):
    events = []
    with open(path) as fh:
        for line in fh:
            kind, at, value = line.split()
            events.append((kind, float(at), int(value)))
    return events


def line(name, value, target, unit=""):
    dev = value - target
    return "%-52s %9.4f%s  (deviation from %s: %+.4f, %+.2f%%)" % (
        name, value, unit, ("%.2f" % target).rstrip("0").rstrip("."), dev, 100.0 * dev / target)


def main():
    args = places.arguments()
    seconds = float(args[0]) if args else 10.0
    probe = places.in_build("bench", "timing_probe")
    if not os.access(probe, os.X_OK):
        sys.exit("timing_check: %s is missing: build with -DQUIB_BENCH=ON (tools/bench.sh)" % probe)
    with tempfile.TemporaryDirectory(prefix="quib-timing-") as tmp, xsession.Session() as s:
        log_path = os.path.join(tmp, "probe.log")
        app = s.start(probe, ["timing.qib"], files={"timing.qib": levels.level_text(ROWS)},
                      env={"QUIB_PROBE_LOG": log_path})
        app.wait_for(lambda img: screens.board(img) == ROWS, 15, "the timing level")
        t0 = time.monotonic()
        keys = ["Left", "Right"]
        n = 0
        while time.monotonic() - t0 < seconds:
            app.key_down(keys[n % 2])
            time.sleep(min(HOLD, max(0.0, seconds - (time.monotonic() - t0))))
            app.key_up(keys[n % 2])
            n += 1
        t1 = time.monotonic()
        res = app.quit_alt_x(10)
        if res.status != 0:
            sys.exit("timing_check: the probe ended with status %s: %s" % (res.status, res.stderr))
        events = read_log(log_path)

    inside = [(k, at, v) for k, at, v in events if t0 <= at <= t1]
    wall = t1 - t0
    steps = sum(1 for k, _, _ in inside if k == "s")
    opens = sum(1 for k, _, _ in inside if k == "o")
    ticks = [at for k, at, _ in inside if k == "t"]
    moves = [at for k, at, _ in inside if k == "m"]
    late = [v for k, _, v in events if k == "l"]

    print("timing check: %.2f s of quib's frame loop under Xvfb, an arrow held throughout" % wall)
    print(line("logic steps a second", steps / wall, TARGET_STEPS))
    print(line("open arrow-key steps a second, an arrow held", opens / wall, TARGET_OPEN))
    gaps = [b - a for a, b in zip(moves, moves[1:]) if b - a < 0.2]   # within one hold
    if gaps:
        print(line("  the piece's moves a second (%d moves)" % len(moves),
                   1.0 / statistics.mean(gaps), TARGET_OPEN))
    if len(ticks) >= 2:
        rate = (len(ticks) - 1) / (ticks[-1] - ticks[0])
        print(line("Time's seconds per wall-clock second (%d ticks)" % len(ticks), rate, TARGET_TIME))
    else:
        print("Time ticked %d times: run longer" % len(ticks))
    print("watcher: %d samples came more than 5 ms late (longest %.1f ms)"
          % (len(late), max(late) / 1000.0 if late else 0.0))


if __name__ == "__main__":
    main()
