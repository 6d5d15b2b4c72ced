#!/usr/bin/env bash
# The connection engine in full duplex through a loopback TCP echo peer, beside socat doing the
# same round trip through it; then the idle cost of an open connection. Both round trips
# compare every echoed byte with what was sent.
# Usage: bench/duplex.sh <release build folder> [MB, default 64] [idle seconds, default 60; 0 skips]
set -euo pipefail
build=${1:-build/release}
megabytes=${2:-64}
idle=${3:-60}
bench="$build/bench/duplex_bench"
if [[ ! -x "$bench" ]]; then
    echo "duplex.sh: $bench is missing (cmake --build $build --target duplex_bench)" >&2
    exit 2
fi
work=$(mktemp -d)
echo_peer=
cleanup() {
    if [[ -n "$echo_peer" ]]; then kill "$echo_peer" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The echo peer is the bench program's own: socat's PIPE echo can block writing into its own pipe
# and then stops both directions for good.
"$bench" echo >"$work/port" &
echo_peer=$!
for _ in $(seq 50); do
    [[ -s "$work/port" ]] && break
    sleep 0.1
done
port=$(head -1 "$work/port")
[[ -n "$port" ]] || { echo "duplex.sh: the echo peer did not start" >&2; exit 2; }

head -c "${megabytes}M" /dev/urandom >"$work/data"
echo "== duplex: ${megabytes} MB to a loopback echo peer and back, sending and receiving at once"
# The reference: socat writes the file while it reads the echo, cmp checks every byte of it.
start=$(date +%s.%N)
if ! socat -b 131072 -t 10 - TCP:127.0.0.1:"$port" <"$work/data" | cmp - "$work/data"; then
    echo "   socat:        the echo differs from what was sent" >&2
    exit 1
fi
end=$(date +%s.%N)
bytes=$((megabytes << 20))
reference=$(awk -v b="$bytes" -v s="$start" -v e="$end" 'BEGIN{printf "%.1f", b/(e-s)/1e6}')
echo "   socat:        $reference MB/s round trip ($bytes bytes back, each as sent, in $(awk -v s="$start" -v e="$end" 'BEGIN{printf "%.2f", e-s}') s)"
engine=$("$bench" duplex "$port" "$megabytes") || { echo "   the engine:   $engine"; exit 1; }
echo "   the engine:   $engine"
echo "   ratio:        $(awk -v a="${engine%% *}" -v b="$reference" 'BEGIN{printf "%.2f", a/b}') of socat (at least 0.50 wanted)"

if [[ "$idle" -gt 0 ]]; then
    echo "== idle: an open TCP connection for ${idle} s"
    echo -n "   the engine:   "
    "$bench" idle "$port" "$idle"
fi
