#!/bin/bash
# x11_popup.sh PROGRAM OUTPUT SCREENSHOT: starts PROGRAM --block-with-popup, grabs the screen
# while the program blocks with its status popup up, then prints what the program printed.
prog=$1 out=$2 shot=$3
"$prog" --block-with-popup >"$out" 2>/dev/null &
pid=$!
for _ in $(seq 400); do
    grep -q '^BLOCKING' "$out" && break
    sleep 0.05
done
sleep 0.3
import -window root "$shot"
wait "$pid"
cat "$out"
