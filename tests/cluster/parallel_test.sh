#!/bin/sh
# Runs scripts/sweep-parallel.sh with two slots on this machine (-S 2/:),
# merges its shards and compares them with the sweep run whole. The sweep's
# options hold a value with a space and a file name with quotes, which must
# reach every shard as they are.
#     parallel_test.sh GROUPSIM_CLI SWEEP_PARALLEL_SCRIPT
set -eu
cli=$1
script=$2
here=$(cd "$(dirname "$0")" && pwd)

dir=$(mktemp -d "${TMPDIR:-/tmp}/groupsim-parallel-XXXXXX")
trap 'rm -rf "$dir"' EXIT
trap 'exit 143' INT TERM HUP
cd "$dir"
scenario="it's a \"pair\".toml"
printf 'name = "pair"\nshares = [50, 50]\ndistance = [[0, 1], [1, 0]]\n' >"$scenario"
# parallel keeps its own files under PARALLEL_HOME: here, not in the home directory.
PARALLEL_HOME="$dir/.parallel" GROUPSIM_CLI="$cli" timeout -k 5 120 "$script" 2/: 4 -- \
    --scenario "$scenario" --impact "d,R U" --replications 3 --seed 42
"$here/merge_and_compare.sh" "$cli" "$dir" 4
"$here/expect_sweep.sh" "$dir/runs.csv" \
    "--scenario 'it'\\''s a \"pair\".toml' --play-mode \"change\"" "--impact \"d,R U\"" "--replications 3 --seed 42 #"
