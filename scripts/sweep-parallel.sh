#!/bin/sh
# A sweep split into shards that GNU parallel spreads over hosts:
#     scripts/sweep-parallel.sh HOSTS [SHARDS] -- SWEEP-OPTION...
# HOSTS is parallel's --sshlogin list: "1/host1,1/host2" runs one shard at a
# time on each of two hosts, "2/:" two at a time on this machine. SHARDS
# (default 3) shards run, each on all the cores of its host, with the
# options after -- (a --seed among them) and their own --shard and --out.
# Their files, runs-K.csv, come back to the current directory (parallel
# brings them with rsync). Merge them with:
#     groupsim-cli merge --out runs.csv runs-*.csv
# GROUPSIM_CLI names groupsim-cli on the hosts, relative to the home directory
# of a remote one. Without it, the hosts run the build beside this script,
# build/groupsim-cli, at the same path as here, or else groupsim-cli on their
# PATH.
set -eu

fail() {
    echo "sweep-parallel.sh: $*" >&2
    exit 2
}

# $1 in single quotes, for a shell to read back exactly.
quote() {
    rest=$1
    quoted=
    while :; do
        case $rest in
        *\'*)
            quoted="$quoted${rest%%\'*}'\\''"
            rest=${rest#*\'}
            ;;
        *) break ;;
        esac
    done
    printf "'%s%s'" "$quoted" "$rest"
}

usage="usage: sweep-parallel.sh HOSTS [SHARDS] -- SWEEP-OPTION..."
if [ $# -eq 0 ] || [ "$1" = -- ]; then
    fail "$usage"
fi
hosts=$1
shift
shards=3
if [ $# -ge 1 ] && [ "$1" != -- ]; then
    shards=$1
    shift
fi
case $shards in
'' | *[!0-9]* | 0*) fail "SHARDS is a count of shards from 1, not $(quote "$shards")" ;;
esac
[ "${1:-}" = -- ] || fail "$usage"
shift

seeded=""
options=""
for option in "$@"; do
    case $option in
    --shard | --shard=* | --runs | --runs=* | --out | --out=* | --rounds | --rounds=*)
        fail "${option%%=*} is not for the options after --: the script gives each shard its --shard and --out" ;;
    --seed | --seed=*) seeded=yes ;;
    esac
    options="$options $(quote "$option")"
done
[ -n "$seeded" ] || fail "the options after -- need a --seed: every shard must run the same sweep"

command -v parallel >/dev/null || fail "GNU parallel is not installed (Debian's package parallel)"
if [ -z "${GROUPSIM_CLI:-}" ]; then
    repository=$(cd "$(dirname "$0")/.." && pwd)
    if [ -x "$repository/build/groupsim-cli" ]; then
        GROUPSIM_CLI=$repository/build/groupsim-cli
    elif command -v groupsim-cli >/dev/null; then
        GROUPSIM_CLI=groupsim-cli
    else
        fail "groupsim-cli is neither built in $repository/build (make build) nor on PATH; or set GROUPSIM_CLI"
    fi
fi
# The options travel to the hosts in the environment, where parallel's
# replacement strings ({}, {.} and the like) cannot touch them.
GROUPSIM_SWEEP_OPTIONS=$options
export GROUPSIM_CLI GROUPSIM_SWEEP_OPTIONS
seq 0 $((shards - 1)) | parallel -S "$hosts" --env GROUPSIM_CLI --env GROUPSIM_SWEEP_OPTIONS \
    --return 'runs-{}.csv' --cleanup --halt now,fail=1 \
    'eval "set -- $GROUPSIM_SWEEP_OPTIONS" && "$GROUPSIM_CLI" sweep "$@" --shard {}/'"$shards"' --out runs-{}.csv'
