#!/bin/sh
# run_fuzzer.sh FUZZER SECONDS SEEDS FOUND
# Fuzzes for SECONDS, starting from the seeds in SEEDS (left as they are);
# inputs that reach new code, and any that fails, go to FOUND. Prints how
# many inputs ran, and the fuzzer's whole report when it found a failure.
set -u
fuzzer=$1 seconds=$2 seeds=$3 found=$4
mkdir -p "$found"
log="$found.log"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$found/" \
    "$found" "$seeds" >"$log" 2>&1
status=$?
inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
echo "$(basename "$fuzzer"): ${inputs:-no} inputs in $seconds s, exit status $status"
[ "$status" -eq 0 ] || cat "$log"
exit "$status"
