#!/usr/bin/env bash
# One fuzz target's run: run-fuzz.sh FUZZER SECONDS PROGRAM_DIR WORK_DIR PATTERN...
# Seeds are the program-folder files matching the patterns. The tests' short run starts from the
# seeds alone each time; with KYV_FUZZ_SECONDS set (a longer run) the run lasts that long and keeps
# what it finds in WORK_DIR/corpus for the next one. A crash, a leak, a sanitizer report or a failed
# check leaves its input in WORK_DIR/artifacts and fails the run.
set -euo pipefail
fuzzer=$1 seconds=$2 program=$3 work=$4
shift 4
seeds="$work/seeds"
corpus="$work/corpus"
artifacts="$work/artifacts"
if [ -n "${KYV_FUZZ_SECONDS:-}" ]; then
  seconds=$KYV_FUZZ_SECONDS
else
  rm -rf "$corpus"
fi
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus" "$artifacts"
count=0
for pattern in "$@"; do
  for file in "$program"/$pattern; do
    if [ -f "$file" ]; then
      cp "$file" "$seeds/"
      count=$((count + 1))
    fi
  done
done
if [ "$count" -eq 0 ]; then
  echo "run-fuzz: no seed file matches $* in $program" >&2
  exit 1
fi
echo "run-fuzz: $(basename "$fuzzer") for $seconds s from $count seed files"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$corpus" "$seeds"
