#!/bin/sh
# Runs scripts/sweep-parallel.sh with two slots on this machine (-S 2/:),
# merges its shards and compares them with the sweep run whole.
#     parallel_test.sh GROUPSIM_CLI SWEEP_PARALLEL_SCRIPT
set -eu
cli=$1
script=$2
here=$(cd "$(dirname "$0")" && pwd)

dir=$(mktemp -d "${TMPDIR:-/tmp}/groupsim-parallel-XXXXXX")
trap 'rm -rf "$dir"' EXIT
trap 'exit 143' INT TERM HUP
cd "$dir"
# parallel keeps its own files under PARALLEL_HOME: here, not in the home directory.
PARALLEL_HOME="$dir/.parallel" GROUPSIM_CLI="$cli" timeout -k 5 120 "$script" 2/: 4
"$here/merge_and_compare.sh" "$cli" "$dir" 4
