#!/bin/sh
# The arguments of the scripts that split a sweep over machines, without a
# cluster: command lines they refuse, each with one line on standard error
# and status 2 before anything runs, and where they find groupsim-cli. The
# job array's script runs here by hand as one task after another, with the
# variables that Slurm gives a task.
#     script_arguments_test.sh GROUPSIM_CLI SCRIPTS_DIR
set -eu
cli=$1
scripts=$2
here=$(cd "$(dirname "$0")" && pwd)

dir=$(mktemp -d "${TMPDIR:-/tmp}/groupsim-script-arguments-XXXXXX")
trap 'rm -rf "$dir"' EXIT
trap 'exit 143' INT TERM HUP
export PARALLEL_HOME="$dir/.parallel"
unset GROUPSIM_CLI
failed=0

# Runs `$@` in $dir/work and expects status 2, no file made, and one line on
# standard error holding the text $1.
refused() {
    says=$1
    shift
    rm -rf "$dir/work"
    mkdir "$dir/work"
    status=0
    (cd "$dir/work" && timeout 30 "$@") >"$dir/out" 2>"$dir/err" || status=$?
    made=$(find "$dir/work" -mindepth 1 | wc -l)
    if [ "$status" -ne 2 ] || [ "$(wc -l <"$dir/err")" -ne 1 ] || ! grep -qF -- "$says" "$dir/err" ||
        [ "$made" -ne 0 ]; then
        echo "FAILED: $* gave status $status, made $made files and said:" >&2
        cat "$dir/err" >&2
        echo "(should say: $says)" >&2
        failed=1
    fi
}

parallel_script="$scripts/sweep-parallel.sh"
for hosts_and_shards in "" "2/:" "2/: 4" "2/: 4 --seed 1" "--"; do
    # shellcheck disable=SC2086
    refused "usage: sweep-parallel.sh HOSTS [SHARDS] -- SWEEP-OPTION..." \
        sh "$parallel_script" $hosts_and_shards
done
refused "SHARDS is a count of shards from 1, not 'x y'" sh "$parallel_script" 2/: "x y" -- --seed 1
refused "SHARDS is a count of shards from 1, not '0'" sh "$parallel_script" 2/: 0 -- --seed 1
refused "--shard is not for the options after --" sh "$parallel_script" 2/: -- --seed 1 --shard 1/2
refused "--out is not for the options after --" sh "$parallel_script" 2/: -- --seed=1 --out=x.csv
refused "--runs is not for the options after --" sh "$parallel_script" 2/: 2 -- --runs 3 --seed 1
refused "--rounds is not for the options after --" sh "$parallel_script" 2/: -- --seed 1 --rounds r.csv
refused "the options after -- need a --seed" sh "$parallel_script" 2/: -- --condition all --impact "d,R U"
refused "the options after -- need a --seed" sh "$parallel_script" 2/: --

array_script="$scripts/sweep-array.sbatch"
refused "usage: sbatch sweep-array.sbatch -- SWEEP-OPTION..." env SLURM_ARRAY_TASK_ID=0 SLURM_ARRAY_TASK_COUNT=2 \
    sh "$array_script"
refused "usage: sbatch sweep-array.sbatch -- SWEEP-OPTION..." env SLURM_ARRAY_TASK_ID=0 SLURM_ARRAY_TASK_COUNT=2 \
    sh "$array_script" --seed 1
for option in "--shard 1/2" "--shard=1/2" "--out x.csv" "--runs 3" "--rounds r.csv"; do
    # shellcheck disable=SC2086
    refused "${option%%[ =]*} is not for the options after --" env SLURM_ARRAY_TASK_ID=0 SLURM_ARRAY_TASK_COUNT=2 \
        sh "$array_script" -- --seed 1 $option
done
refused "--jobs is not for the options after --: sbatch --cpus-per-task sets it" \
    env SLURM_ARRAY_TASK_ID=0 SLURM_ARRAY_TASK_COUNT=2 sh "$array_script" -- --seed 1 --jobs 4
refused "the options after -- need a --seed" env SLURM_ARRAY_TASK_ID=0 SLURM_ARRAY_TASK_COUNT=2 \
    sh "$array_script" -- --condition all
refused "not a task of a job array: submit this script with sbatch" sh "$array_script" -- --seed 1

# Where groupsim-cli is found: GROUPSIM_CLI, the build beside the script, or
# PATH; each copy of the scripts lives in a checkout of its own, with or
# without a build. The PATH here keeps any installed groupsim-cli out.
tools=$("$here/path_without_cli.sh")
mkdir "$dir/on-path"
ln -s "$cli" "$dir/on-path/groupsim-cli"
for checkout in built bare; do
    mkdir -p "$dir/$checkout/scripts"
    cp "$parallel_script" "$array_script" "$dir/$checkout/scripts/"
done
mkdir "$dir/built/build"
ln -s "$cli" "$dir/built/build/groupsim-cli"

# Runs both scripts from checkout $1 with the variables given after it, two
# shards each, and compares the merges with the sweep run whole.
finds() {
    checkout=$1
    shift
    for script in sweep-parallel.sh sweep-array.sbatch; do
        rm -rf "$dir/work"
        mkdir "$dir/work"
        if [ "$script" = sweep-parallel.sh ]; then
            (cd "$dir/work" && timeout 60 env "$@" sh "$dir/$checkout/scripts/$script" 1/: 2 -- \
                --impact "d,R U" --replications 3 --seed 42)
        else
            for task in 0 1; do
                (cd "$dir/work" && timeout 60 env "$@" SLURM_ARRAY_TASK_ID=$task SLURM_ARRAY_TASK_COUNT=2 \
                    sh "$dir/$checkout/scripts/$script" -- --impact "d,R U" --replications 3 --seed 42)
            done
        fi 2>"$dir/err" || { echo "FAILED: $script of $checkout with $*:" >&2 && cat "$dir/err" >&2 && failed=1; }
        "$here/merge_and_compare.sh" "$cli" "$dir/work" 2 >/dev/null || failed=1
    done
}
finds built PATH="$tools"
finds bare PATH="$dir/on-path:$tools"
finds bare PATH="$tools" GROUPSIM_CLI="$cli"
refused "groupsim-cli is neither built in $dir/bare/build (make build) nor on PATH; or set GROUPSIM_CLI" \
    env PATH="$tools" sh "$dir/bare/scripts/sweep-parallel.sh" 2/: -- --seed 1
refused "groupsim-cli is neither built in $dir/bare/build (make build) nor on PATH; or set GROUPSIM_CLI" \
    env PATH="$tools" SLURM_ARRAY_TASK_ID=0 SLURM_ARRAY_TASK_COUNT=2 sh "$dir/bare/scripts/sweep-array.sbatch" \
    -- --seed 1
exit "$failed"
