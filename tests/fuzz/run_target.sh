#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time, as ctest's "fuzz" tests do:
#   run_target.sh TARGET SECONDS SEED_DIR WORK_DIR
# The committed seeds in SEED_DIR are read only; what the run finds goes to
# WORK_DIR/corpus, and an input that breaks a check to WORK_DIR/crash-*.
# Exits 0 only when the whole time passed with no failure.
set -euo pipefail
target=$1 seconds=$2 seeds=$3 work=$4
mkdir -p "$work/corpus"
name=$(basename "$target")
# A dictionary of tokens, where the reader has one: WHAT.dict beside this
# script, for the seeds in corpus/WHAT.
dict="$(dirname "$0")/$(basename "$seeds").dict"
options=()
if [ -f "$dict" ]; then options+=(-dict="$dict"); fi
# -max_len: a level text is 176 characters; white space and trailing bytes
# make real files longer, and 4 KiB leaves room for both.
# allocator_may_return_null: an absurd size read from a damaged file makes
# malloc return null, as it does outside the sanitizer, so the reader is
# tested on what it does with that rather than stopped at the request.
set +e
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 \
LSAN_OPTIONS=suppressions="$(dirname "$0")/lsan.supp" \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/" ${options[@]+"${options[@]}"} \
    "$work/corpus" "$seeds" >"$work/log" 2>&1
status=$?
set -e
runs=$(grep -o '^stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$' || true)
if [ "$status" -ne 0 ]; then
  tail -n 60 "$work/log"
  echo "$name: FAILED (status $status); log $work/log, inputs $work/crash-*"
  exit 1
fi
echo "$name: passed, ${runs:-?} inputs in ${seconds} s, corpus $(ls "$work/corpus" | wc -l) files"
