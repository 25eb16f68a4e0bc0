#!/bin/sh
# window_destroyed_test.sh GROUPSIM, on an X server (xvfb-run): the window is
# destroyed from outside, as `xdotool windowclose` does, once while idle and
# once during a run; each time the program must end by itself at once, with
# status 0: a run holds nothing up.
set -u
groupsim=$1
failed=0
for moment in idle run; do
    # A large world, whose run lasts minutes agent by agent.
    QT_QPA_PLATFORM=xcb "$groupsim" --world 400x400 2>/dev/null &
    pid=$!
    # The visible window: Qt's client leader window carries the same pid.
    window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" | head -1)
    if [ "$moment" = run ]; then
        sleep 0.5
        xdotool windowfocus --sync "$window" key F5
        sleep 1
    fi
    xdotool windowclose "$window"
    for i in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "$moment: the program still runs 10 s after its window was destroyed"
        kill "$pid"
        failed=1
    fi
    wait "$pid"
    status=$?
    echo "$moment: window destroyed, the program ended $((i / 10)).$((i % 10)) s later with status $status"
    [ "$status" -eq 0 ] || failed=1
done
exit "$failed"
