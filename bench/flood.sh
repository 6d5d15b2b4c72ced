#!/usr/bin/env bash
# The receive path under a flood, each figure beside a plain reader of the same source:
#  1. pty flood: a writer process sends 80-byte lines into one end of a socat pty pair as fast as
#     it can; first `cat` reads the other end, then the real frame (offscreen) does;
#  2. TCP flood: the frame beside a raw socket reader;
#  3. RSS before, after 100 MB and after 1 GB received;
#  4. 100 KB/s for 60 s into the pty while the window is kept busy: every byte must arrive.
# Usage: bench/flood.sh <release build folder> [seconds per flood, default 20]
set -euo pipefail
build=${1:-build/release}
seconds=${2:-20}
bench="$build/bench/flood_bench"
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'kill $socat 2>/dev/null || true; rm -rf "$work"' EXIT

socat -d -d pty,raw,echo=0 pty,raw,echo=0 2>"$work/socat.log" &
socat=$!
for _ in $(seq 50); do
    [ "$(grep -c 'PTY is' "$work/socat.log" || true)" -ge 2 ] && break
    sleep 0.1
done
writeEnd=$(grep 'PTY is' "$work/socat.log" | sed -n 1p | awk '{print $NF}')
readEnd=$(grep 'PTY is' "$work/socat.log" | sed -n 2p | awk '{print $NF}')

echo "== 1. pty flood, ${seconds} s, 80-byte lines"
( timeout "$((seconds + 2))" cat "$readEnd" | wc -c > "$work/cat.bytes" ) &
reader=$!
sleep 0.3
"$bench" writer "$writeEnd" 0 "$seconds" > /dev/null
# timeout ends the reader; killing it sooner could take wc with it before it printed the count
wait "$reader" 2>/dev/null || true
catBytes=$(cat "$work/cat.bytes" 2>/dev/null || echo 0)
echo "   cat of the pty:  $(awk -v b="$catBytes" -v s="$seconds" 'BEGIN{printf "%.2f MB/s", b/s/1e6}')"
"$bench" writer "$writeEnd" 0 "$seconds" > "$work/written" &
writer=$!
echo -n "   the program:     "
"$bench" pty "$readEnd" "$seconds"
wait "$writer"
echo "   writer wrote $(cat "$work/written") bytes"

echo "== 2. TCP flood, ${seconds} s"
echo -n "   "
"$bench" tcp "$seconds"

echo "== 3. memory while receiving a TCP flood (view limit 64 MB)"
"$bench" rss | sed 's/^/   /'

echo "== 4. 100 KB/s for 60 s into the pty while the window is busy"
"$bench" writer "$writeEnd" 100000 60 > "$work/written" &
writer=$!
echo -n "   the program:     "
"$bench" pty "$readEnd" 61 busy
wait "$writer"
echo "   writer wrote $(cat "$work/written") bytes: every byte arrived when the two counts agree"
