#!/bin/sh
# A sweep split into shards that GNU parallel spreads over hosts:
#     scripts/sweep-parallel.sh 1/host1,1/host2,1/host3 [SHARDS]
# The first argument is parallel's --sshlogin list ("2/:" is two at a time on
# this machine). SHARDS (default 3) shards run, each on all the cores of its
# host; their files, runs-K.csv, come back to the current directory. Merge
# them with: groupsim-cli merge --out runs.csv runs-*.csv
# GROUPSIM_CLI names groupsim-cli on the hosts, relative to the home directory
# of a remote one (default: groupsim/build/groupsim-cli).
set -eu
hosts=${1:?usage: sweep-parallel.sh HOSTS [SHARDS]}
shards=${2:-3}
export GROUPSIM_CLI="${GROUPSIM_CLI:-groupsim/build/groupsim-cli}"
seq 0 $((shards - 1)) | parallel -S "$hosts" --env GROUPSIM_CLI --return 'runs-{}.csv' --cleanup --halt now,fail=1 \
    '"$GROUPSIM_CLI" sweep --condition all --impact all --replications 20 --seed 42 --shard {}/'"$shards"' --out runs-{}.csv'
