#!/bin/sh
# Submits the job array of scripts/sweep-array.sbatch with sbatch --wait to
# a Slurm cluster of this machine alone (slurm_cluster.sh), merges the
# shards with groupsim-cli merge and compares them with the sweep run whole
# here. The script sits in a directory with a space in its name beside a
# build of groupsim-cli, which the tasks must find without GROUPSIM_CLI; the
# sweep's options hold a value with a space and a file name with quotes,
# which must reach every task as they are.
#     slurm_test.sh GROUPSIM_CLI SWEEP_ARRAY_SCRIPT
set -eu
cli=$1
script=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/cluster/slurm_cluster.sh
. "$here/slurm_cluster.sh"
start_slurm_cluster

repository="$dir/work/a checkout"
mkdir -p "$repository/scripts" "$repository/build"
cp "$script" "$repository/scripts/"
ln -s "$cli" "$repository/build/groupsim-cli"
cd "$dir/work"
scenario="it's a \"pair\".toml"
printf 'name = "pair"\nshares = [50, 50]\ndistance = [[0, 1], [1, 0]]\n' >"$scenario"
unset GROUPSIM_CLI
run timeout 100 sbatch --wait --quiet "$repository/scripts/sweep-array.sbatch" -- \
    --scenario "$scenario" --impact "d,R U" --replications 5 --seed 42
run "$here/merge_and_compare.sh" "$cli" "$dir/work" 8
"$here/expect_sweep.sh" runs.csv \
    "--scenario 'it'\\''s a \"pair\".toml' --play-mode \"change\"" "--impact \"d,R U\"" "--replications 5 --seed 42 #"
