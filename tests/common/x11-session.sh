#!/bin/bash
# Runs a command on the X server of xvfb-run with the openbox window manager, as a desktop user
# has it:  xvfb-run -a x11-session.sh COMMAND [ARGS...]
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done
"$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $rc
