#!/bin/sh
# A sweep split over a Slurm job array, one shard per task:
#     sbatch scripts/sweep-array.sbatch -- SWEEP-OPTION...
# Every task runs the sweep with the options after -- (a --seed among them),
# its own --shard and --out, and --jobs for the CPUs it has
# (--cpus-per-task). Submitted with --array=0-N (any N), the sweep is split
# N+1 ways. Each task writes runs-K.csv in the directory the job was
# submitted from; merge them with:
#     groupsim-cli merge --out runs.csv runs-*.csv
# GROUPSIM_CLI names groupsim-cli on the nodes. Without it, the nodes run the
# build beside this script, build/groupsim-cli, at the same path as on the
# machine that submitted the job, or else groupsim-cli on their PATH.
#SBATCH --job-name=groupsim-sweep
#SBATCH --array=0-7
#SBATCH --output=sweep-%A_%a.log
set -eu

fail() {
    echo "sweep-array.sbatch: $*" >&2
    exit 2
}

[ "${1:-}" = -- ] || fail "usage: sbatch sweep-array.sbatch -- SWEEP-OPTION..."
shift
seeded=""
for option in "$@"; do
    case $option in
    --shard | --shard=* | --runs | --runs=* | --out | --out=* | --rounds | --rounds=*)
        fail "${option%%=*} is not for the options after --: the script gives each task its --shard and --out" ;;
    --jobs | --jobs=*) fail "--jobs is not for the options after --: sbatch --cpus-per-task sets it" ;;
    --seed | --seed=*) seeded=yes ;;
    esac
done
[ -n "$seeded" ] || fail "the options after -- need a --seed: every task must run the same sweep"
if [ -z "${SLURM_ARRAY_TASK_ID:-}" ] || [ -z "${SLURM_ARRAY_TASK_COUNT:-}" ]; then
    fail "not a task of a job array: submit this script with sbatch"
fi

if [ -z "${GROUPSIM_CLI:-}" ]; then
    # Slurm runs a copy of this script; the job's record (the first, for the
    # records of a whole array) names the one submitted, followed by the
    # arguments, which are ours.
    script=$0
    if [ -n "${SLURM_JOB_ID:-}" ]; then
        command=$(scontrol show job "$SLURM_JOB_ID" 2>/dev/null | sed -n '/^ *Command=/{s///p;q;}') || command=""
        script=${command%" -- $*"}
        [ "$script" != "$command" ] || script=""
    fi
    repository=""
    [ -z "$script" ] || repository=$(cd "$(dirname "$script")/.." 2>/dev/null && pwd) || repository=""
    if [ -n "$repository" ] && [ -x "$repository/build/groupsim-cli" ]; then
        GROUPSIM_CLI=$repository/build/groupsim-cli
    elif command -v groupsim-cli >/dev/null; then
        GROUPSIM_CLI=groupsim-cli
    elif [ -n "$repository" ]; then
        fail "groupsim-cli is neither built in $repository/build (make build) nor on PATH; or set GROUPSIM_CLI"
    else
        fail "groupsim-cli is not on PATH, and this job's record does not tell where its script is; set GROUPSIM_CLI"
    fi
fi
exec "$GROUPSIM_CLI" sweep "$@" --jobs "${SLURM_CPUS_PER_TASK:-1}" \
    --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" --out "runs-$SLURM_ARRAY_TASK_ID.csv"
