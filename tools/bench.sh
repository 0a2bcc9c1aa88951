#!/usr/bin/env bash
# Builds with the benchmarks into build-bench/ and runs them: not a test, so
# nothing here passes or fails on a figure. Prints
#   - game_bench (Google Benchmark): a whole frame of a full board against a
#     bare 640 x 480 copy, one logic step, one level-file read, start-up in
#     process; extra arguments go to it (e.g. --benchmark_filter=Load);
#   - bench/timing_check.py: 10 s of the real game under Xvfb, its logic
#     steps, open arrow-key steps and Time against the wall clock;
#   - bench/first_frame.py: start-up to the first frame of quib under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/build.sh build-bench -DQUIB_BENCH=ON >/dev/null
build-bench/bench/game_bench --benchmark_min_time=1 "$@"
echo
/usr/bin/python3 bench/timing_check.py build-bench 10
echo
/usr/bin/python3 bench/first_frame.py build-bench 5
