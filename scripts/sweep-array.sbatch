#!/bin/sh
# A sweep split over a Slurm job array, one shard per task:
#     sbatch scripts/sweep-array.sbatch
# Each task writes runs-K.csv in the directory the job was submitted from;
# merge them with: groupsim-cli merge --out runs.csv runs-*.csv
# GROUPSIM_CLI names groupsim-cli on the nodes (default: build/groupsim-cli
# there). Submitted with --array=0-N (any N), the sweep is split N+1 ways;
# a task runs as many runs at once as it has CPUs (--cpus-per-task).
#SBATCH --job-name=groupsim-sweep
#SBATCH --array=0-7
#SBATCH --output=sweep-%A_%a.log
set -eu
"${GROUPSIM_CLI:-build/groupsim-cli}" sweep --condition all --impact all --replications 20 --seed 42 \
    --jobs "${SLURM_CPUS_PER_TASK:-1}" \
    --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" --out "runs-$SLURM_ARRAY_TASK_ID.csv"
