#!/bin/sh
# window_destroyed_test.sh GROUPSIM, on an X server (xvfb-run): the window is
# destroyed from outside, as `xdotool windowclose` does, once while idle and
# once during a run; each time the program must end by itself, with status 0.
set -u
groupsim=$1
failed=0
for moment in idle run; do
    QT_QPA_PLATFORM=xcb "$groupsim" 2>/dev/null &
    pid=$!
    # The visible window: Qt's client leader window carries the same pid.
    window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" | head -1)
    if [ "$moment" = run ]; then
        # Start, at (674, 600) in the window and 72 x 24, once the window is
        # on the screen; a run in the window takes seconds.
        sleep 0.5
        xdotool mousemove --window "$window" 710 612 click 1
        sleep 0.5
    fi
    xdotool windowclose "$window"
    if [ "$moment" = run ]; then
        sleep 0.2
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "run: the program ended at once, not when the run returned"
            failed=1
        fi
    fi
    for i in $(seq 1200); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "$moment: the program still runs 120 s after its window was destroyed"
        kill "$pid"
        failed=1
    fi
    wait "$pid"
    status=$?
    echo "$moment: window destroyed, the program ended $((i / 10)).$((i % 10)) s later with status $status"
    [ "$status" -eq 0 ] || failed=1
done
exit "$failed"
