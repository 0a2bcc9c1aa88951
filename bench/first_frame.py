"""Start-up to the first frame of the real quib under Xvfb: a measurement.

    /usr/bin/python3 bench/first_frame.py BUILD_DIR [RUNS]

Starts quib (built-in level 1) in a private Xvfb RUNS times (5 by default)
and times, from the start of the process, when its window is found and when
a screenshot first shows level 1's board. Screenshots are polled one after
another, so the time of one screenshot (printed) is the resolution: the
figures are upper bounds by up to that much. The in-process part alone is
BM_StartUpToFirstFrame in game_bench.
"""
import os
import statistics
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "e2e"))
import levels  # noqa: E402
import places  # noqa: E402
import screens  # noqa: E402
import xsession  # noqa: E402


def main():
    args = places.arguments()
    runs = int(args[0]) if args else 5
    level1 = levels.builtin_level(1)
    windows, frames, shots = [], [], []
    with xsession.Session() as s:
        for _ in range(runs):
            t0 = time.monotonic()
            app = s.start("quib", wait_window=False)
            app.wait_window(20)
            windows.append(time.monotonic() - t0)
            while True:
                before = time.monotonic()
                img = app.screenshot()
                shots.append(time.monotonic() - before)
                if screens.board(img) == level1:
                    frames.append(time.monotonic() - t0)
                    break
                if time.monotonic() - t0 > 20:
                    sys.exit("first_frame: no level 1 on the screen within 20 s")
            res = app.quit_alt_x(10)
            if res.status != 0:
                sys.exit("first_frame: quib ended with status %s: %s" % (res.status, res.stderr))
    ms = lambda v: "%.0f ms" % (v * 1000)   # noqa: E731
    print("start-up to the first frame, quib under Xvfb, %d runs:" % runs)
    print("  window found:        median %s (%s to %s)"
          % (ms(statistics.median(windows)), ms(min(windows)), ms(max(windows))))
    print("  first frame on view: median %s (%s to %s), one screenshot %s"
          % (ms(statistics.median(frames)), ms(min(frames)), ms(max(frames)),
             ms(statistics.median(shots))))


if __name__ == "__main__":
    main()
