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

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-bench")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    level1 = harness.builtin_level(1, build)
    windows, frames, shots = [], [], []
    with harness.Session(build) as s:
        for _ in range(runs):
            t0 = time.monotonic()
            app = s.start("quib", wait_window=False)
            app.wait_window(20)
            windows.append(time.monotonic() - t0)
            while True:
                before = time.monotonic()
                img = app.screenshot()
                shots.append(time.monotonic() - before)
                if harness.board(img, build) == level1:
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
