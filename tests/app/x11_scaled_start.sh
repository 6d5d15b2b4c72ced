#!/bin/bash
# x11_scaled_start.sh PROGRAM CONFIG_DIR: one start of the program at twice the scale under the
# window manager, closed as a user closes it. Prints, in the X server's pixels: the screen
# "screen W H", the window's client area "window W H" and the window with the window manager's
# frame "frame X Y W H", the least size the program asks of the window manager "least W H",
# then the exit code.
prog=$1
export SERTAVO_CONFIG_DIR=$2
export QT_SCALE_FACTOR=2
"$prog" >/dev/null 2>&1 &
pid=$!
wid=$(xdotool search --sync --onlyvisible --name '^Vorlix Sertavo' | head -n 1)
# the placement is applied once the window is shown; let the window manager follow it
sleep 2
xwininfo -root | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print "screen", w, h}'
read -r left right top bottom < <(xprop -id "$wid" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,//g')
xwininfo -id "$wid" | awk -v l="${left:-0}" -v r="${right:-0}" -v t="${top:-0}" -v b="${bottom:-0}" '
    /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF}
    END {print "window", w, h; print "frame", x - l, y - t, w + l + r, h + t + b}'
xprop -id "$wid" WM_NORMAL_HINTS | awk '/minimum size/ {print "least", $(NF-2), $NF}'
# as a user closes it: the window manager's close (Alt+F4 in openbox) on the focused window
xdotool windowactivate --sync "$wid"
xdotool key --clearmodifiers alt+F4
for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"
    wait "$pid"
    echo "exit still running after 30 s"
    exit 0
fi
wait "$pid"
echo "exit $?"
