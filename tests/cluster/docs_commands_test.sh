#!/bin/sh
# Runs a document's command lines for the scripts that split a sweep over
# machines as they are written, from a fresh clone of the repository: each
# line of a ```sh block in the section "## Splitting a sweep over machines"
# (its subsections included) that starts with `sbatch` or
# `scripts/sweep-parallel.sh`, in the clone's top directory. The clone
# holds what is committed. Building in it would take minutes, so the
# groupsim-cli built here is copied to its build/groupsim-cli, where
# `make build` puts it; GROUPSIM_CLI is unset and no groupsim-cli is on PATH. The jobs go to a Slurm cluster of this machine
# alone (slurm_cluster.sh), with SBATCH_WAIT set so that sbatch waits for
# every task as --wait does. After each line the shards it left are merged
# and compared with the sweep run whole.
#     docs_commands_test.sh GROUPSIM_CLI SOURCE_DIR DOCUMENT   (DOCUMENT relative to SOURCE_DIR)
set -eu
cli=$1
source=$2
document=$3
here=$(cd "$(dirname "$0")" && pwd)
if ! git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    echo "docs_commands_test: $source is not a git repository to clone" >&2
    exit 77
fi
# shellcheck source=tests/cluster/slurm_cluster.sh
. "$here/slurm_cluster.sh"
start_slurm_cluster

clone=$dir/work/groupsim
git clone -q "$source" "$clone"
mkdir "$clone/build"
cp "$cli" "$clone/build/groupsim-cli"

mkdir "$dir/commands"
awk -v commands="$dir/commands" '
    /^## / { section = $0 == "## Splitting a sweep over machines"; next }
    section && /^```sh$/ { block = 1; next }
    block && /^```$/ { block = 0; next }
    block {
        command = command == "" ? $0 : command "\n" $0
        if (/\\$/) next
        if (command ~ /^(sbatch |scripts\/sweep-parallel\.sh )/) print command > (commands "/" ++count)
        command = ""
    }' "$clone/$document"
for program in sbatch scripts/sweep-parallel.sh; do
    if ! grep -q "^$program " "$dir"/commands/*; then
        echo "docs_commands_test: $document shows no command line that starts with $program" >&2
        exit 1
    fi
done

unset GROUPSIM_CLI
PATH=$("$here/path_without_cli.sh")
export PATH PARALLEL_HOME="$dir/parallel" SBATCH_WAIT=1
cd "$clone"
number=1
while [ -f "$dir/commands/$number" ]; do
    rm -f runs-*.csv runs.csv whole.csv sweep-*.log
    echo "$document: $(cat "$dir/commands/$number")"
    run timeout 150 sh "$dir/commands/$number"
    run "$here/merge_and_compare.sh" "$clone/build/groupsim-cli" "$clone"
    number=$((number + 1))
done
