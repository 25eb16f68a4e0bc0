#!/bin/sh
# run_fuzzer.sh FUZZER SECONDS SEEDS FOUND
# Fuzzes for SECONDS, starting from the seeds in SEEDS (left as they are)
# and from a long form of each: its last byte repeated 100 000 times, since
# the fuzzer's own mutations seldom grow an input that far, and a parser that
# recurses per byte fails only there. Inputs that reach new code, and any
# that fails, go to FOUND. Prints how many inputs ran, and the fuzzer's whole
# report when it found a failure.
set -u
fuzzer=$1 seconds=$2 seeds=$3 found=$4
mkdir -p "$found" "$found.long"
/usr/bin/python3 - "$seeds" "$found.long" <<'PY'
import pathlib, sys
seeds, long = map(pathlib.Path, sys.argv[1:])
for seed in seeds.iterdir():
    data = seed.read_bytes()
    if data:
        (long / seed.name).write_bytes(data + data[-1:] * 100_000)
PY
log="$found.log"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -max_len=131072 -print_final_stats=1 \
    -artifact_prefix="$found/" "$found" "$seeds" "$found.long" >"$log" 2>&1
status=$?
inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
echo "$(basename "$fuzzer"): ${inputs:-no} inputs in $seconds s, exit status $status"
[ "$status" -eq 0 ] || cat "$log"
exit "$status"
