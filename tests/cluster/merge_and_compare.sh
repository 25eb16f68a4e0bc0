#!/bin/sh
# Merges the shard files DIR/runs-*.csv with groupsim-cli merge and checks
# that the merge is, byte for byte, the file of the whole sweep run here in
# one piece: the sweep that the merged file's comment line repeats. With
# SHARDS, there must be that many shard files.
#     merge_and_compare.sh GROUPSIM_CLI DIR [SHARDS]
set -eu
cli=$1
cd "$2"
shards=${3:-}

found=$(ls runs-*.csv | wc -l)
if [ -n "$shards" ] && [ "$found" -ne "$shards" ]; then
    echo "expected $shards shard files, found $found" >&2
    exit 1
fi
timeout 30 "$cli" merge --out runs.csv runs-*.csv
arguments=$(sed -n '1s/^# groupsim-cli sweep //p' runs.csv)
if [ -z "$arguments" ]; then
    echo "runs.csv does not start with the sweep's command" >&2
    exit 1
fi
eval "set -- $arguments"
timeout 60 "$cli" sweep "$@" --out whole.csv
cmp runs.csv whole.csv
echo "$found shards merged: $(($(wc -l <runs.csv) - 2)) runs, the same file as the sweep run whole"
