#!/bin/bash
# x11_placement.sh PROGRAM CONFIG_DIR: three runs of the program under the window manager. The
# first is moved and resized before it is closed, the others are closed as they opened. Prints
# the client area "x y width height" of each run as the X server has it, and each exit code.
prog=$1
export SERTAVO_CONFIG_DIR=$2
start() {
    "$prog" >/dev/null 2>&1 &
    pid=$!
    wid=$(xdotool search --sync --onlyvisible --name '^Vorlix Sertavo' | head -n 1)
    sleep 1
}
geometry() {
    xwininfo -id "$wid" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                               /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
stop() {
    # as a user closes it: the window manager's close (Alt+F4 in openbox) on the focused window
    xdotool windowactivate --sync "$wid"
    xdotool key --clearmodifiers alt+F4
    # a program that does not close is reported, not waited for until the test's time is up
    for _ in $(seq 600); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid"
        wait "$pid"
        echo "exit still running after 30 s"
        return
    fi
    wait "$pid"
    echo "exit $?"
}
start
echo "first $(geometry)"
xdotool windowmove --sync "$wid" 137 211
xdotool windowsize --sync "$wid" 1003 707
sleep 0.5
echo "closed $(geometry)"
stop
start
echo "second $(geometry)"
stop
start
echo "third $(geometry)"
stop
