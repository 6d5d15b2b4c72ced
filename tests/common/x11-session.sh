#!/bin/bash
# Runs a command on the X server of xvfb-run with the openbox window manager, as a desktop user
# has it:  xvfb-run -a x11-session.sh COMMAND [ARGS...]
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# Openbox names itself on the root window before it lists what it supports, and xdotool refuses
# to activate a window until _NET_ACTIVE_WINDOW is in that list. On a busy machine the gap, and
# the start itself, can take seconds.
ready=
for _ in $(seq 1200); do
    if xprop -root _NET_SUPPORTED 2>/dev/null | grep -q '_NET_ACTIVE_WINDOW'; then
        ready=1
        break
    fi
    sleep 0.05
done
if [ -z "$ready" ]; then
    echo "x11-session.sh: openbox did not come up within 60 s" >&2
    kill "$wm" 2>/dev/null
    exit 97
fi
"$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $rc
