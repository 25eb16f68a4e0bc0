# shellcheck shell=sh
# A real Slurm cluster of one node, this machine, from Debian's packages:
# munged, slurmctld and slurmd run with a configuration, sockets, state,
# spool, logs and PID files all in a temporary directory, on the loopback
# interface and on ports that are free now. Sourced by a test, which then
# calls start_slurm_cluster; the daemons are stopped by their PIDs and the
# directory removed however the test ends, and every wait has a time limit.
# The test works in "$dir/work"; `run` runs a command so that a signal to the
# test ends the wait at once.
PATH=$PATH:/usr/sbin:/sbin

for program in munged mungekey slurmctld slurmd sbatch sinfo squeue scancel; do
    if ! command -v "$program" >/dev/null; then
        echo "$0: $program is missing; scripts/install-deps installs it" >&2
        exit 1
    fi
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/groupsim-slurm-XXXXXX")
# munged wants the directory of its socket open to all.
chmod 755 "$dir"
mkdir "$dir/state" "$dir/spool" "$dir/work"
pids=""

# Runs a daemon in the foreground of a background job; the daemon also gets
# SIGTERM should the test die without its trap.
start() {
    name=$1
    shift
    setpriv --pdeathsig TERM -- "$@" >"$dir/$name.out" 2>&1 &
    pids="$pids $!"
}

# Whether process $1 still runs: it exists and has not ended (a zombie waits to be reaped).
running() {
    [ -r "/proc/$1/stat" ] && read -r _ _ state _ <"/proc/$1/stat" 2>/dev/null && [ "$state" != Z ]
}

stop_daemons() {
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086
    kill $pids 2>/dev/null || true
    for _ in $(seq 100); do
        alive=""
        for pid in $pids; do running "$pid" && alive="$alive $pid"; done
        [ -z "$alive" ] && break
        sleep 0.1
    done
    # shellcheck disable=SC2086
    [ -z "$alive" ] || kill -KILL $alive 2>/dev/null || true
    # shellcheck disable=SC2086
    wait $pids 2>/dev/null || true
    pids=""
}

# Jobs left by a failure end before their node does.
cancel_jobs() {
    [ -f "$dir/slurm.conf" ] || return 0
    timeout 5 scancel --partition=test 2>/dev/null || return 0
    for _ in $(seq 50); do
        [ -z "$(timeout 5 squeue -h 2>/dev/null)" ] && return 0
        sleep 0.1
    done
}

show_logs() {
    for log in "$dir"/*.out "$dir"/*.log "$dir"/work/*.log "$dir"/work/*/*.log; do
        [ -f "$log" ] || continue
        echo "--- $log" >&2
        tail -n 20 "$log" >&2
    done
}

# Runs a command in the background and waits for it: a signal to the test
# then ends the wait at once, where it would wait for a command run directly.
child=""
run() {
    "$@" &
    child=$!
    result=0
    wait "$child" || result=$?
    child=""
    return "$result"
}

finish() {
    status=$?
    trap - EXIT INT TERM HUP
    [ -z "$child" ] || kill "$child" 2>/dev/null || true
    [ "$status" -eq 0 ] || show_logs
    cancel_jobs
    stop_daemons
    rm -rf "$dir"
    exit "$status"
}
trap finish EXIT
trap 'exit 143' INT TERM HUP

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
    tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    echo "$0: gave up waiting for: $*" >&2
    return 1
}

# Two TCP ports of the loopback interface that are free now, and not the same.
free_ports() {
    /usr/bin/python3 -c '
import socket
sockets = [socket.socket() for _ in range(2)]
for s in sockets:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in sockets))'
}

node_idle() { [ "$(timeout 5 sinfo -h -N -o %t 2>/dev/null)" = idle ]; }

# No job is queued or running.
queue_empty() { [ -z "$(timeout 5 squeue -h 2>/dev/null)" ]; }

start_slurm_cluster() {
    mungekey --create --keyfile="$dir/munge.key"
    start munged munged --foreground --socket="$dir/munge.socket" --key-file="$dir/munge.key" \
        --pid-file="$dir/munged.pid" --log-file="$dir/munged.log" --seed-file="$dir/munged.seed"
    wait_for 100 test -S "$dir/munge.socket"

    node=$(hostname -s)
    user=$(id -un)
    read -r controller_port node_port <<PORTS
$(free_ports)
PORTS
    cat >"$dir/slurm.conf" <<CONF
ClusterName=groupsim-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
AuthInfo=socket=$dir/munge.socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SwitchType=switch/none
MpiDefault=none
MailProg=/bin/true
MinJobAge=2
SchedulerParameters=batch_sched_delay=0
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
NodeName=$node NodeAddr=127.0.0.1 NodeHostname=$node CPUs=$(nproc) State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
    export SLURM_CONF="$dir/slurm.conf"

    start slurmctld slurmctld -D -f "$SLURM_CONF"
    start slurmd slurmd -D -f "$SLURM_CONF"
    wait_for 200 node_idle
}
